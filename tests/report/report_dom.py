"""Reading the coverage report's page: a small element tree built with the
standard library's HTML parser, and the summary, the rule table and the
chart tables read from it. Shared by the count check and the browser check
(which reads the DOM the browser dumped)."""

from html.parser import HTMLParser

VOID = {"meta", "link", "br", "img", "input", "hr", "col", "area", "base", "source", "wbr"}


class Element:
    def __init__(self, tag, attrs, parent=None):
        self.tag = tag
        self.attrs = dict(attrs)
        self.children = []
        self.parent = parent

    def text(self):
        parts = []
        for child in self.children:
            parts.append(child if isinstance(child, str) else child.text())
        return "".join(parts)

    def iter(self, tag=None):
        for child in self.children:
            if isinstance(child, Element):
                if tag is None or child.tag == tag:
                    yield child
                yield from child.iter(tag)

    def find_id(self, ident):
        for element in self.iter():
            if element.attrs.get("id") == ident:
                return element
        return None


class _Builder(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Element("#document", [])
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        element = Element(tag, attrs, self.current)
        self.current.children.append(element)
        if tag not in VOID:
            self.current = element

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(Element(tag, attrs, self.current))

    def handle_endtag(self, tag):
        node = self.current
        while node is not None and node.tag != tag:
            node = node.parent
        if node is not None and node.parent is not None:
            self.current = node.parent

    def handle_data(self, data):
        self.current.children.append(data)


def parse(text):
    builder = _Builder()
    builder.feed(text)
    builder.close()
    return builder.root


def summary(root):
    """The summary's values by key: {"cases": "6", ...}."""
    block = root.find_id("summary")
    if block is None:
        raise AssertionError("the page has no summary")
    values = {}
    for div in block.iter("div"):
        dd = next(div.iter("dd"), None)
        if "data-key" in div.attrs and dd is not None:
            values[div.attrs["data-key"]] = dd.text().strip()
    return values


def table_rows(table):
    """(headings, [[cell text, ...], ...]) of a table element."""
    head = next(table.iter("thead"))
    headings = [th.text().strip() for th in head.iter("th")]
    rows = []
    for tr in next(table.iter("tbody")).iter("tr"):
        rows.append([cell.text().strip() for cell in tr.children
                     if isinstance(cell, Element) and cell.tag in ("td", "th")])
    return headings, rows


def rule_table(root):
    """Per rule identifier, its row as {heading: text}."""
    table = root.find_id("rules")
    if table is None:
        raise AssertionError("the page has no rule table")
    headings, rows = table_rows(table)
    return {row[0]: dict(zip(headings, row)) for row in rows}


def chart_table(root, chart_id):
    """The text equivalent of chart `chart_id`: {label: value text}."""
    chart = root.find_id(chart_id)
    if chart is None:
        return None
    box = chart.parent
    table = next(box.iter("table"))
    _, rows = table_rows(table)
    return {row[0]: row[1] for row in rows}


def confusion(root):
    """{(true, predicted): count} from the confusion table, or None."""
    table = root.find_id("confusion")
    if table is None:
        return None
    headings, rows = table_rows(table)
    cells = {}
    for row in rows:
        for heading, value in zip(headings[1:], row[1:]):
            cells[(row[0], heading)] = int(value)
    return cells
