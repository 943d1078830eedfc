"""Differential check of ruleset-score --pmml-standard against JPMML-Evaluator.

Generates small random RuleSetModel documents and input cases from a seed,
scores them with `ruleset-score --pmml-standard --output-fields` (or the
Python package loaded with pmml_standard=True) and with JPMML-Evaluator,
an independent open-source PMML evaluator, and compares per case the
prediction, the confidence (relative 1e-12), the deciding rule (output
field entityId) and whether the result is invalid. A document that shows a
difference is shrunk (rules, predicates, attributes and fields dropped
while the difference stays) and written with its one case to --out.

Run through scripts/differential, which makes the environment that holds
the evaluator. Exit status: 0 when no difference was found, 1 otherwise,
2 when the evaluator or the scorer cannot be run.
"""

import argparse
import copy
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import warnings
from xml.sax.saxutils import escape, quoteattr

if os.environ.get("DIFFERENTIAL_SITE"):
    # The evaluator's environment, after the scorer's own (scripts/differential).
    sys.path.append(os.environ["DIFFERENTIAL_SITE"])

# ---------------------------------------------------------------------------
# The document, as data that the shrinker can cut down.

NUM_VALUES = ["-1", "0", "0.5", "1", "1.5", "2", "2.25", "3"]
INT_VALUES = ["0", "1", "2", "3", "4", "5"]
STR_VALUES = ["a", "b", "c", "d e", "f"]
ORD_VALUES = ["lo", "mid", "hi"]
NUM_SPELLINGS = {"1": ["1.0", "1e0", "+1"], "0.5": [".5", "5e-1"], "-1": ["-1.0"],
                 "2.25": ["2.250"], "0": ["0.0", "-0"]}
INVALID_VALUES = ("zz",)
# Weights and confidences in the same order: weightedMax then picks the
# same rule by either (the reference compares confidences).
ALIGNED = {"0.125": "0.1", "0.25": "0.25", "0.5": "0.5", "1": "0.75", "2": "0.9", "3": "1"}  # a value no generated field accepts
NUM_OPS = ["equal", "notEqual", "lessThan", "lessOrEqual", "greaterThan",
           "greaterOrEqual", "isMissing", "isNotMissing"]
STR_OPS = ["equal", "notEqual", "isMissing", "isNotMissing"]
BOOL_OPS = ["and", "or", "xor", "surrogate"]
METHODS = ["firstHit", "weightedSum", "weightedMax"]


class Field:
    def __init__(self, name, data_type, optype, values=None):
        self.name = name
        self.data_type = data_type  # double, integer, string
        self.optype = optype        # continuous, categorical, ordinal
        self.values = values        # declared valid Values, or None
        self.treatment = {}         # MiningField attributes (--treatments)

    def draw_value(self, rng, valid=False):
        """A value for a predicate; with `valid`, one the field accepts."""
        if valid and self.values:
            return rng.choice(self.values)
        if self.data_type == "boolean":
            return rng.choice(["true", "false"])
        if self.data_type == "string":
            pool = ORD_VALUES if self.optype == "ordinal" else STR_VALUES
            return rng.choice(pool)
        if self.data_type == "integer":
            return rng.choice(INT_VALUES)
        value = rng.choice(NUM_VALUES)
        # The same number written another way now and then.
        if rng.random() < 0.2 and value in NUM_SPELLINGS:
            value = rng.choice(NUM_SPELLINGS[value])
        return value


class Doc:
    def __init__(self):
        self.fields = []
        self.categories = []       # target Values, [] for none declared
        self.method = "firstHit"
        self.default_score = None
        self.default_confidence = None
        self.rules = []
        self.ids = iter(range(1, 10**9))
        self.other_method = None
        self.aligned = False  # every rule's confidence ordered as its weight
        self.derived = []     # DerivedFields (--derived)


def rule_count(rules):
    n = 0
    for r in rules:
        n += 1 + (rule_count(r["rules"]) if r["kind"] == "compound" else 0)
    return n


def gen_predicate(rng, doc, depth):
    roll = rng.random()
    if depth > 0 and roll < 0.3:
        op = rng.choice(BOOL_OPS)
        n = rng.choice([1, 2, 2, 2, 3, 4]) if op != "surrogate" else rng.choice([2, 3])
        members = [gen_predicate(rng, doc, depth - 1) for _ in range(n)]
        if op == "surrogate" and rng.random() < 0.5:
            members.append(("true",))
        return ("compound", op, members)
    if roll < 0.36:
        return ("true",) if rng.random() < 0.7 else ("false",)
    field = rng.choice(doc.fields)
    if roll < 0.5 and field.data_type != "boolean":
        op = rng.choice(["isIn", "isNotIn"])
        k = rng.randint(1, 3)
        if field.values:
            pool = field.values
        elif field.data_type == "string":
            pool = ORD_VALUES if field.optype == "ordinal" else STR_VALUES
        else:
            pool = INT_VALUES if field.data_type == "integer" else NUM_VALUES
        return ("set", field.name, op, rng.sample(pool, min(k, len(pool))))
    if field.data_type in ("string", "boolean") and field.optype != "ordinal":
        op = rng.choice(STR_OPS)
    else:
        op = rng.choice(NUM_OPS)
    value = None if op in ("isMissing", "isNotMissing") else field.draw_value(rng, valid=True)
    return ("simple", field.name, op, value)


def gen_rules(rng, doc, n, nesting):
    rules = []
    for _ in range(n):
        if nesting > 0 and rng.random() < 0.1:
            inner = gen_rules(rng, doc, rng.randint(1, 3), nesting - 1)
            rules.append({"kind": "compound",
                          "predicate": gen_predicate(rng, doc, 1),
                          "rules": inner})
            continue
        cats = doc.categories or ["c0", "c1", "c2"]
        rule = {"kind": "simple",
                "predicate": gen_predicate(rng, doc, 3),
                "score": rng.choice(cats),
                "id": None if rng.random() < 0.2 else "r%d" % next(doc.ids),
                "weight": None if rng.random() < 0.3 else rng.choice(
                    ["0.25", "0.5", "1", "2", "0.125", "3", "0"]),
                "confidence": None if rng.random() < 0.3 else rng.choice(
                    ["0.1", "0.25", "0.5", "0.75", "0.9", "1", "0"]),
                "dists": []}
        if rng.random() < 0.2:
            for c in rng.sample(cats, rng.randint(1, len(cats))):
                rule["dists"].append((c, str(rng.randint(1, 20))))
        if doc.aligned:
            rule["weight"] = rng.choice(list(ALIGNED))
            rule["confidence"] = ALIGNED[rule["weight"]]
        rules.append(rule)
    return rules


def generate(rng):
    doc = Doc()
    nfields = rng.randint(1, 5)
    for i in range(nfields):
        kind = rng.random()
        if kind < 0.3:
            doc.fields.append(Field("x%d" % i, "double", "continuous"))
        elif kind < 0.35:
            if kind < 0.325:
                doc.fields.append(Field("x%d" % i, "float", "continuous"))
            else:
                doc.fields.append(Field("x%d" % i, "boolean", "categorical"))
        elif kind < 0.5:
            doc.fields.append(Field("x%d" % i, "integer", "continuous"))
        elif kind < 0.6:
            doc.fields.append(Field("x%d" % i, "string", "ordinal", list(ORD_VALUES)))
        else:
            values = STR_VALUES[:-1] if rng.random() < 0.5 else None
            doc.fields.append(Field("x%d" % i, "string", "categorical", values))
    doc.categories = ["c0", "c1", "c2"] if rng.random() < 0.8 else []
    doc.method = rng.choice(METHODS)
    # A second RuleSelectionMethod now and then: the first one counts.
    doc.other_method = rng.choice(METHODS) if rng.random() < 0.1 else None
    doc.aligned = doc.method == "weightedMax" and rng.random() < 0.5
    if rng.random() < 0.75:
        doc.default_score = rng.choice(doc.categories or ["c0", "c1", "c2"])
    if rng.random() < 0.5:
        doc.default_confidence = rng.choice(["0", "0.2", "0.5", "1"])
    size = rng.choice([1, 2, 3, 5, 8, 20, 50]) if rng.random() < 0.95 else rng.randint(100, 300)
    doc.rules = gen_rules(rng, doc, size, 2 if rng.random() < 0.3 else 0)
    return doc


def gen_treatments(rng, doc):
    """Value treatments of the mining schema on some fields."""
    for f in doc.fields:
        t = {}
        roll = rng.random()
        if roll < 0.2:
            t["missingValueReplacement"] = f.draw_value(rng, valid=True).lstrip("+")
        elif roll < 0.3:
            t["missingValueTreatment"] = "returnInvalid"
        roll = rng.random()
        if roll < 0.15:
            t["invalidValueTreatment"] = "asMissing"
        elif roll < 0.25:
            t["invalidValueTreatment"] = "asValue"
            t["invalidValueReplacement"] = f.draw_value(rng, valid=True).lstrip("+")
        elif roll < 0.3:
            t["invalidValueTreatment"] = "asIs"
        if f.optype == "continuous" and f.data_type != "boolean" and rng.random() < 0.2:
            t["outliers"] = rng.choice(["asMissingValues", "asExtremeValues"])
            t["lowValue"], t["highValue"] = "0", "2"
        if t.get("invalidValueTreatment") == "asIs" and f.data_type not in ("string",):
            del t["invalidValueTreatment"]  # a text that is no number: no value to keep
        f.treatment = t


def gen_cases(rng, doc, n, invalid_rate):
    cases = []
    for _ in range(n):
        case = {}
        for f in doc.fields:
            roll = rng.random()
            if roll < 0.15:
                case[f.name] = None
            elif roll < 0.15 + invalid_rate:
                # A string field without Values takes any text.
                any_text = f.data_type == "string" and not f.values
                case[f.name] = f.draw_value(rng, valid=True) if any_text else "zz"
            else:
                # A cell's number takes no leading + (docs/cli.md).
                case[f.name] = f.draw_value(rng, valid=True).lstrip("+")
        cases.append(case)
    return cases


# ---------------------------------------------------------------------------
# Derived fields (--derived): expressions over the data fields and earlier
# derived fields, in the TransformationDictionary or LocalTransformations;
# some of the rules' predicates then read them.

BIN_LABELS = ["lo", "mid", "hi"]


class DerivedField(Field):
    def __init__(self, name, data_type, optype, xml, reads, local, pool):
        Field.__init__(self, name, data_type, optype)
        self.xml = xml        # the expression element's text
        self.reads = reads    # names of the fields the expression reads
        self.local = local    # in LocalTransformations, else the dictionary
        self.pool = pool      # the values worth comparing with

    def draw_value(self, rng, valid=False):
        return rng.choice(self.pool)


def kind_of_field(f):
    if f.data_type == "boolean":
        return "boolean"
    if f.data_type == "string":
        return "string"
    return "number"


def literal(value):
    return quoteattr(value)


class ExprGen:
    """Random expressions of one document; `sources` are the fields an
    expression may read (the data fields and the derived fields so far)."""

    def __init__(self, rng, sources):
        self.rng = rng
        self.sources = sources
        self.reads = set()

    def field(self, kind, known_texts=False):
        pool = [f for f in self.sources if kind_of_field(f) == kind and
                (not known_texts or f.values or isinstance(f, DerivedField))]
        if not pool:
            return None
        f = self.rng.choice(pool)
        self.reads.add(f.name)
        return f

    def field_ref(self, f, mapped):
        attr = ""
        if mapped is not None and self.rng.random() < 0.3:
            attr = " mapMissingTo=%s" % literal(mapped)
        return '<FieldRef field="%s"%s/>' % (f.name, attr)

    def constant(self, kind):
        rng = self.rng
        if kind == "number":
            v = rng.choice(NUM_VALUES)
            return '<Constant dataType="double">%s</Constant>' % v, v
        if kind == "boolean":
            v = rng.choice(["true", "false"])
            return '<Constant dataType="boolean">%s</Constant>' % v, v
        v = rng.choice(STR_VALUES + ORD_VALUES)
        return '<Constant dataType="string">%s</Constant>' % escape(v), v

    def apply(self, function, args, extra=""):
        if any('function="/"' in a for a in args):
            # The reference keeps x / 0's infinite number or NaN under asIs
            # (NaN then above every number); the plug-in has no such value.
            extra = extra.replace(' invalidValueTreatment="asIs"', "")
        return '<Apply function="%s"%s>%s</Apply>' % (escape(function), extra, "".join(args))

    def apply_extra(self, kind):
        rng = self.rng
        extra = ""
        if rng.random() < 0.2:
            extra += " mapMissingTo=%s" % literal(self.sample(kind))
        if rng.random() < 0.1:
            extra += " defaultValue=%s" % literal(self.sample(kind))
        if rng.random() < 0.15:
            extra += ' invalidValueTreatment="%s"' % rng.choice(["asMissing", "asIs", "returnInvalid"])
        return extra

    def sample(self, kind):
        if kind == "number":
            return self.rng.choice(NUM_VALUES)
        if kind == "boolean":
            return self.rng.choice(["true", "false"])
        return self.rng.choice(STR_VALUES)

    def number(self, depth):
        """(xml, values worth comparing the result with)"""
        rng = self.rng
        roll = rng.random()
        if depth <= 0 or roll < 0.15:
            f = self.field("number")
            if f is None or rng.random() < 0.1:
                xml, v = self.constant("number")
                return xml, [v]
            mapped = rng.choice(INT_VALUES if f.data_type == "integer" else NUM_VALUES)
            return self.field_ref(f, mapped), NUM_VALUES
        if roll < 0.3:
            f = self.field("number")
            if f is None:
                return self.number(0)
            pts = sorted(rng.sample([-1.0, 0.0, 0.5, 1.0, 2.0, 3.0], rng.randint(2, 3)))
            norms = [(o, rng.choice([0.0, 1.0, 0.5, 2.0, -1.0])) for o in pts]
            attrs = ""
            roll = rng.random()
            if roll < 0.75:
                attrs += ' outliers="%s"' % rng.choice(["asIs", "asMissingValues", "asExtremeValues"])
            if rng.random() < 0.3:
                attrs += ' mapMissingTo="%s"' % rng.choice(["0", "0.5", "-1"])
            body = "".join('<LinearNorm orig="%g" norm="%g"/>' % p for p in norms)
            vals = sorted({"%g" % n for _, n in norms} | {"0.25", "0.75", "1.5"})
            return '<NormContinuous field="%s"%s>%s</NormContinuous>' % (f.name, attrs, body), vals
        if roll < 0.38:
            f = self.field("string", known_texts=True) or self.field("number")
            if f is None:
                return self.number(0)
            attrs = ""
            if rng.random() < 0.3:
                attrs += ' mapMissingTo="%s"' % rng.choice(["0", "1", "0.5"])
            value = f.draw_value(rng, valid=True).lstrip("+") if not isinstance(f, DerivedField) \
                else rng.choice(f.pool)
            return '<NormDiscrete field="%s" value=%s%s/>' % (f.name, literal(value), attrs), \
                ["0", "1", "0.5"]
        if roll < 0.46:
            return self.map_values("number")
        if roll < 0.52:
            return self.discretize("number")
        if roll < 0.8:
            fn = rng.choice(["+", "-", "*", "/", "min", "max", "sum", "avg", "round",
                             "floor", "ceil", "threshold", "abs"])
            if fn in ("round", "floor", "ceil", "abs"):
                n = 1
            elif fn in ("min", "max", "sum", "avg"):
                n = rng.randint(1, 3)
            else:
                n = 2
            args = [self.number(depth - 1)[0] for _ in range(n)]
            return self.apply(fn, args, self.apply_extra("number")), NUM_VALUES
        if roll < 0.9:
            cond = self.boolean(depth - 1)[0]
            a = self.number(depth - 1)
            args = [cond, a[0]]
            vals = list(a[1])
            if rng.random() < 0.8:
                b = self.number(depth - 1)
                args.append(b[0])
                vals += b[1]
            return self.apply("if", args, self.apply_extra("number")), sorted(set(vals))
        f = self.field("number")
        if f is None:
            return self.number(0)
        return self.field_ref(f, None), NUM_VALUES

    def string(self, depth):
        rng = self.rng
        roll = rng.random()
        if depth <= 0 or roll < 0.2:
            f = self.field("string")
            if f is None or rng.random() < 0.1:
                xml, v = self.constant("string")
                return xml, [v]
            pool = f.pool if isinstance(f, DerivedField) else (f.values or STR_VALUES)
            return self.field_ref(f, rng.choice(pool)), pool
        if roll < 0.4:
            return self.discretize("string")
        if roll < 0.6:
            return self.map_values("string")
        if roll < 0.85:
            # The string functions, on texts the field's coding knows.
            f = self.field("string", known_texts=True)
            if f is None:
                return self.string(0)
            pool = f.pool if isinstance(f, DerivedField) else f.values
            ref = '<FieldRef field="%s"/>' % f.name
            fn = rng.choice(["uppercase", "lowercase", "trimBlanks", "concat", "substring"])
            extra = self.apply_extra("string")
            if fn == "uppercase":
                return self.apply(fn, [ref], extra), [v.upper() for v in pool] + pool[:1]
            if fn == "lowercase" or fn == "trimBlanks":
                return self.apply(fn, [ref], extra), pool
            if fn == "concat":
                xml, v = self.constant("string")
                return self.apply(fn, [ref, xml], extra), [p + v for p in pool]
            start, length = rng.choice([(1, 1), (1, 2), (2, 1), (2, 5)])
            args = [ref, '<Constant dataType="integer">%d</Constant>' % start,
                    '<Constant dataType="integer">%d</Constant>' % length]
            return self.apply(fn, args, extra), sorted({p[start - 1:start - 1 + length] for p in pool})
        cond = self.boolean(depth - 1)[0]
        a = self.string(depth - 1)
        b = self.string(depth - 1)
        return self.apply("if", [cond, a[0], b[0]], self.apply_extra("string")), \
            sorted(set(a[1]) | set(b[1]))

    def boolean(self, depth):
        rng = self.rng
        roll = rng.random()
        if depth <= 0 or roll < 0.1:
            f = self.field("boolean")
            if f is None:
                f = self.field("number")
                if f is None:
                    xml, _ = self.constant("boolean")
                    return xml, ["true", "false"]
                return self.apply("isMissing", [self.field_ref(f, None)]), ["true", "false"]
            return self.field_ref(f, rng.choice(["true", "false"])), ["true", "false"]
        if roll < 0.4:
            fn = rng.choice(["equal", "notEqual", "lessThan", "lessOrEqual",
                             "greaterThan", "greaterOrEqual"])
            if rng.random() < 0.7:
                a = self.number(depth - 1)
                b = '<Constant dataType="double">%s</Constant>' % rng.choice(a[1])
            else:
                fn = rng.choice(["equal", "notEqual"])
                a = self.string(depth - 1)
                b = '<Constant dataType="string">%s</Constant>' % escape(rng.choice(a[1]))
            return self.apply(fn, [a[0], b], self.apply_extra("boolean")), ["true", "false"]
        if roll < 0.6:
            fn = rng.choice(["and", "or"])
            args = [self.boolean(depth - 1)[0] for _ in range(rng.randint(2, 3))]
            return self.apply(fn, args, self.apply_extra("boolean")), ["true", "false"]
        if roll < 0.7:
            return self.apply("not", [self.boolean(depth - 1)[0]]), ["true", "false"]
        if roll < 0.8:
            kind = rng.choice(["number", "string", "boolean"])
            f = self.field(kind)
            if f is None:
                return self.boolean(0)
            fn = rng.choice(["isMissing", "isNotMissing"])
            return self.apply(fn, ['<FieldRef field="%s"/>' % f.name]), ["true", "false"]
        fn = rng.choice(["isIn", "isNotIn"])
        if rng.random() < 0.5:
            a = self.number(depth - 1)
            consts = ['<Constant dataType="double">%s</Constant>' % v
                      for v in rng.sample(a[1], min(len(a[1]), rng.randint(1, 3)))]
        else:
            a = self.string(depth - 1)
            consts = ['<Constant dataType="string">%s</Constant>' % escape(v)
                      for v in rng.sample(a[1], min(len(a[1]), rng.randint(1, 3)))]
        return self.apply(fn, [a[0]] + consts, self.apply_extra("boolean")), ["true", "false"]

    def discretize(self, kind):
        rng = self.rng
        f = self.field("number")
        if f is None:
            return self.string(0) if kind == "string" else self.number(0)
        edges = sorted(rng.sample([-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0], rng.randint(1, 3)))
        bounds = [None] + edges + [None]
        labels = ["b%d" % i for i in range(len(bounds) - 1)] if kind == "string" \
            else ["%d" % (i * 10) for i in range(len(bounds) - 1)]
        # Each edge belongs to the bin on its left, on its right or to
        # neither: bins never overlap (an overlap is read differently).
        owner = [rng.choice(["left", "right", "none"]) for _ in edges]
        bins = []
        for i in range(len(bounds) - 1):
            if rng.random() < 0.15:
                continue  # a gap: the defaultValue
            left_closed = i > 0 and owner[i - 1] == "right"
            right_closed = i < len(edges) and owner[i] == "left"
            closure = ("closed" if left_closed else "open") + \
                ("Closed" if right_closed else "Open")
            margins = ""
            if bounds[i] is not None:
                margins += ' leftMargin="%g"' % bounds[i]
            if bounds[i + 1] is not None:
                margins += ' rightMargin="%g"' % bounds[i + 1]
            bins.append('<DiscretizeBin binValue="%s"><Interval closure="%s"%s/></DiscretizeBin>'
                        % (labels[i], closure, margins))
        attrs = ' dataType="%s"' % ("string" if kind == "string" else "double")
        pool = list(labels)
        if rng.random() < 0.4:
            d = "none" if kind == "string" else "-5"
            attrs += ' defaultValue="%s"' % d
            pool.append(d)
        if rng.random() < 0.3:
            m = "gone" if kind == "string" else "-9"
            attrs += ' mapMissingTo="%s"' % m
            pool.append(m)
        return '<Discretize field="%s"%s>%s</Discretize>' % (f.name, attrs, "".join(bins)), pool

    def map_values(self, kind):
        rng = self.rng
        f = self.field("string") if rng.random() < 0.6 else self.field("number")
        if f is None:
            f = self.field("number") or self.field("string")
        if f is None:
            return self.string(0) if kind == "string" else self.number(0)
        if isinstance(f, DerivedField):
            keys = list(f.pool)
        elif kind_of_field(f) == "string":
            keys = f.values or STR_VALUES
        else:
            keys = INT_VALUES if f.data_type == "integer" else NUM_VALUES
        keys = rng.sample(keys, min(len(keys), rng.randint(1, 4)))
        outs = ["m%d" % i for i in range(len(keys))] if kind == "string" \
            else [rng.choice(NUM_VALUES) for _ in keys]
        rows = "".join("<row><k>%s</k><v>%s</v></row>" % (escape(k), escape(v))
                       for k, v in zip(keys, outs))
        attrs = ' outputColumn="v" dataType="%s"' % ("string" if kind == "string" else "double")
        pool = sorted(set(outs))
        if rng.random() < 0.4:
            d = "other" if kind == "string" else "7"
            attrs += ' defaultValue="%s"' % d
            pool.append(d)
        if rng.random() < 0.3:
            m = "gone" if kind == "string" else "-9"
            attrs += ' mapMissingTo="%s"' % m
            pool.append(m)
        return ('<MapValues%s><FieldColumnPair field="%s" column="k"/>'
                '<InlineTable>%s</InlineTable></MapValues>' % (attrs, f.name, rows)), pool


def gen_derived(rng, doc):
    """Derived fields, and some of the rules' predicates moved onto them."""
    derived = []
    for i in range(rng.randint(1, 4)):
        gen = ExprGen(rng, doc.fields + derived)
        kind = rng.choice(["number", "number", "string", "boolean"])
        depth = rng.choice([0, 1, 1, 2, 2])
        xml, pool = getattr(gen, kind)(depth)
        data_type = {"number": "double", "string": "string", "boolean": "boolean"}[kind]
        optype = "continuous" if kind == "number" else "categorical"
        # An empty text is left out: the plug-in takes "" as no value
        # (error 260171 for any operator but equal).
        pool = sorted(set(pool) - {""}) or ["0"]
        derived.append(DerivedField("d%d" % i, data_type, optype, xml, gen.reads,
                                    rng.random() < 0.4, pool))
    doc.derived = derived

    def move(p):
        if p[0] == "compound":
            return ("compound", p[1], [move(m) for m in p[2]])
        if p[0] not in ("simple", "set") or rng.random() < 0.5:
            return p
        f = rng.choice(derived)
        if p[0] == "set" and f.data_type != "boolean":
            return ("set", f.name, p[2], rng.sample(f.pool, min(len(f.pool), len(p[3]))))
        ops = NUM_OPS if f.data_type == "double" else STR_OPS
        op = rng.choice(ops)
        value = None if op in ("isMissing", "isNotMissing") else f.draw_value(rng)
        return ("simple", f.name, op, value)

    def walk(rules):
        for r in rules:
            r["predicate"] = move(r["predicate"])
            if r["kind"] == "compound":
                walk(r["rules"])
    walk(doc.rules)


# How the reference reads a missing argument of some functions, where the
# plug-in makes the result missing: min, max, sum and avg leave it out
# (missing when every argument is), concat leaves it out, isIn of it is
# false and isNotIn true. The same document rewritten into that reading
# tells these differences from any other.
SKIPS_MISSING = ("min", "max", "sum", "avg", "concat", "isIn", "isNotIn")


def _el(tag, attrs=None, children=()):
    import xml.etree.ElementTree as ET
    e = ET.Element(tag, attrs or {})
    e.extend(children)
    return e


def _apply(function, *args):
    return _el("Apply", {"function": function}, list(args))


def _const(data_type, text):
    e = _el("Constant", {"dataType": data_type})
    e.text = text
    return e


def _missing(e):
    return _apply("isMissing", copy.deepcopy(e))


def _reference_reading(e, division):
    for child in list(e):
        _reference_reading(child, division)
    if division and e.tag == "Apply" and e.get("function") == "/":
        # x / 0 is an infinite number there: here a number so great that
        # the comparisons and norms after it go the same way.
        a, b = list(e)
        e.remove(a)
        e.remove(b)
        e.set("function", "if")
        big = _apply("if", _apply("greaterThan", copy.deepcopy(a), _const("double", "0")),
                     _const("double", "1e300"), _const("double", "-1e300"))
        e.extend([_apply("equal", copy.deepcopy(b), _const("double", "0")), big,
                  _apply("/", a, b)])
        return
    if e.tag != "Apply" or e.get("function") not in SKIPS_MISSING:
        return
    fn = e.get("function")
    args = list(e)
    for a in args:
        e.remove(a)
    if fn in ("isIn", "isNotIn"):
        inner = _apply(fn, *args)
        e.set("function", "if")
        e.extend([_missing(args[0]), _const("boolean", "false" if fn == "isIn" else "true"), inner])
        return
    if fn == "concat":
        e.extend([_apply("if", _missing(a), _const("string", ""), a) for a in args])
        return
    if fn in ("min", "max"):
        # each argument, or when missing the next present one
        def chain(rest):
            if len(rest) == 1:
                return copy.deepcopy(rest[0])
            return _apply("if", _missing(rest[0]), chain(rest[1:]), copy.deepcopy(rest[0]))
        e.extend([chain(args[i:] + args[:i]) for i in range(len(args))])
        return
    all_missing = _missing(args[0]) if len(args) == 1 else \
        _apply("and", *[_missing(a) for a in args])
    total = _apply("sum", *[_apply("if", _missing(a), _const("double", "0"), copy.deepcopy(a))
                            for a in args])
    if fn == "avg":
        count = _apply("sum", *[_apply("if", _missing(a), _const("double", "0"),
                                       _const("double", "1")) for a in args])
        total = _apply("/", total, count)
    e.set("function", "if")
    e.extend([_apply("not", all_missing), total])


def reference_reading(doc, division=False):
    """`doc` with its derived fields in the reference's reading of missing
    arguments (with `division`, also of a division by zero), or None when
    no function of theirs reads it otherwise."""
    import xml.etree.ElementTree as ET
    changed = False
    fields = []
    for f in doc.derived:
        root = ET.fromstring(f.xml)
        _reference_reading(root, division)
        g = copy.copy(f)
        g.xml = ET.tostring(root, encoding="unicode")
        changed |= g.xml != f.xml
        fields.append(g)
    if not changed:
        return None
    d = copy.copy(doc)
    d.derived = fields
    return d


def derived_xml(fields, ind):
    pad = "  " * ind
    return [pad + '<DerivedField name="%s" optype="%s" dataType="%s">%s</DerivedField>'
            % (f.name, f.optype, f.data_type, f.xml) for f in fields]


# ---------------------------------------------------------------------------
# Writing the document.

def predicate_xml(p, out, ind):
    pad = "  " * ind
    if p[0] == "true":
        out.append(pad + "<True/>")
    elif p[0] == "false":
        out.append(pad + "<False/>")
    elif p[0] == "simple":
        value = "" if p[3] is None else " value=%s" % quoteattr(p[3])
        out.append(pad + '<SimplePredicate field="%s" operator="%s"%s/>' % (p[1], p[2], value))
    elif p[0] == "set":
        out.append(pad + '<SimpleSetPredicate field="%s" booleanOperator="%s">' % (p[1], p[2]))
        arr_type = p[5] if len(p) > 5 else "string"
        if arr_type == "string":
            items = " ".join('"%s"' % v for v in p[3])
        else:
            items = " ".join(p[3])
        out.append(pad + '  <Array type="%s" n="%d">%s</Array>' % (arr_type, len(p[3]), escape(items)))
        out.append(pad + "</SimpleSetPredicate>")
    else:
        out.append(pad + '<CompoundPredicate booleanOperator="%s">' % p[1])
        for m in p[2]:
            predicate_xml(m, out, ind + 1)
        out.append(pad + "</CompoundPredicate>")


def array_type(doc, field_name):
    for f in doc.fields + doc.derived:
        if f.name == field_name:
            return {"double": "real", "integer": "int"}.get(f.data_type, "string")
    return "string"


def with_array_types(doc, p):
    if p[0] == "set":
        return ("set", p[1], p[2], p[3], False, array_type(doc, p[1]))
    if p[0] == "compound":
        return ("compound", p[1], [with_array_types(doc, m) for m in p[2]])
    return p


def rules_xml(doc, rules, out, ind):
    pad = "  " * ind
    for r in rules:
        if r["kind"] == "compound":
            out.append(pad + "<CompoundRule>")
            predicate_xml(with_array_types(doc, r["predicate"]), out, ind + 1)
            rules_xml(doc, r["rules"], out, ind + 1)
            out.append(pad + "</CompoundRule>")
            continue
        attrs = ""
        if r["id"] is not None:
            attrs += ' id="%s"' % r["id"]
        attrs += ' score="%s"' % r["score"]
        if r["weight"] is not None:
            attrs += ' weight="%s"' % r["weight"]
        if r["confidence"] is not None:
            attrs += ' confidence="%s"' % r["confidence"]
        out.append(pad + "<SimpleRule%s>" % attrs)
        predicate_xml(with_array_types(doc, r["predicate"]), out, ind + 1)
        for value, count in r["dists"]:
            out.append(pad + '  <ScoreDistribution value="%s" recordCount="%s"/>' % (value, count))
        out.append(pad + "</SimpleRule>")


def to_pmml(doc):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<PMML xmlns="http://www.dmg.org/PMML-4_4" version="4.4">',
           '  <Header/>',
           '  <DataDictionary>']
    for f in doc.fields:
        if f.values:
            out.append('    <DataField name="%s" optype="%s" dataType="%s">' % (f.name, f.optype, f.data_type))
            for v in f.values:
                out.append('      <Value value=%s/>' % quoteattr(v))
            out.append('    </DataField>')
        else:
            out.append('    <DataField name="%s" optype="%s" dataType="%s"/>' % (f.name, f.optype, f.data_type))
    if doc.categories:
        out.append('    <DataField name="t" optype="categorical" dataType="string">')
        for c in doc.categories:
            out.append('      <Value value="%s"/>' % c)
        out.append('    </DataField>')
    else:
        out.append('    <DataField name="t" optype="categorical" dataType="string"/>')
    out.append('  </DataDictionary>')
    if any(not f.local for f in doc.derived):
        out.append('  <TransformationDictionary>')
        out += derived_xml([f for f in doc.derived if not f.local], 2)
        out.append('  </TransformationDictionary>')
    out.append('  <RuleSetModel functionName="classification">')
    out.append('    <MiningSchema>')
    for f in doc.fields:
        attrs = "".join(' %s=%s' % (k, quoteattr(v)) for k, v in sorted(f.treatment.items()))
        out.append('      <MiningField name="%s"%s/>' % (f.name, attrs))
    out.append('      <MiningField name="t" usageType="target"/>')
    out.append('    </MiningSchema>')
    out.append('    <Output>')
    out.append('      <OutputField name="out_p" feature="predictedValue" dataType="string" optype="categorical"/>')
    out.append('      <OutputField name="out_c" feature="confidence" dataType="double" optype="continuous"/>')
    out.append('      <OutputField name="out_e" feature="entityId" dataType="string" optype="categorical"/>')
    out.append('    </Output>')
    if any(f.local for f in doc.derived):
        out.append('    <LocalTransformations>')
        out += derived_xml([f for f in doc.derived if f.local], 3)
        out.append('    </LocalTransformations>')
    attrs = ""
    if doc.default_score is not None:
        attrs += ' defaultScore="%s"' % doc.default_score
    if doc.default_confidence is not None:
        attrs += ' defaultConfidence="%s"' % doc.default_confidence
    out.append('    <RuleSet%s>' % attrs)
    out.append('      <RuleSelectionMethod criterion="%s"/>' % doc.method)
    if doc.other_method is not None:
        out.append('      <RuleSelectionMethod criterion="%s"/>' % doc.other_method)
    rules_xml(doc, doc.rules, out, 3)
    out.append('    </RuleSet>')
    out.append('  </RuleSetModel>')
    out.append('</PMML>')
    return "\n".join(out) + "\n"


def csv_cell(v):
    if v is None:
        return ""
    if any(ch in v for ch in ',"\r\n'):
        return '"' + v.replace('"', '""') + '"'
    return v


def to_csv(doc, cases):
    names = [f.name for f in doc.fields]
    lines = [",".join(names)]
    for c in cases:
        lines.append(",".join(csv_cell(c[n]) for n in names))
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# The two scorers. Each gives per case a dict: prediction (None for none),
# confidence (None for none), entity (None), invalid (bool), error text.

class Ours:
    def __init__(self, binary, python_mode):
        self.binary = binary
        self.python_mode = python_mode
        self.tmp = tempfile.mkdtemp(prefix="differential-")
        if python_mode:
            import rulesetmodel  # noqa: F401  (from the project's venv)

    def score(self, pmml, doc, cases):
        if self.python_mode:
            return self._score_python(pmml, doc, cases)
        model = os.path.join(self.tmp, "m.pmml")
        data = os.path.join(self.tmp, "in.csv")
        with open(model, "w") as f:
            f.write(pmml)
        with open(data, "w") as f:
            f.write(to_csv(doc, cases))
        run = subprocess.run([self.binary, "--pmml-standard", "--output-fields",
                              "--format", "jsonl", "--quiet", model, data],
                             capture_output=True, text=True)
        if run.returncode != 0:
            lines = run.stderr.strip().splitlines()
            return "refused: " + (" ".join(lines[:2]) if lines else "status %d" % run.returncode)
        rows = []
        for line in run.stdout.splitlines():
            o = json.loads(line)
            rows.append({"prediction": o["prediction"], "confidence": o["confidence"],
                         "entity": o.get("out_e"), "out_p": o.get("out_p"),
                         "out_c": o.get("out_c"), "rule_ids": o["rule_ids"],
                         "invalid": o.get("invalid") is not None,
                         "invalid_field": o.get("invalid")})
        return rows

    def _score_python(self, pmml, doc, cases):
        import pandas as pd
        import rulesetmodel
        try:
            model = rulesetmodel.loads(pmml, pmml_standard=True)
        except Exception as e:  # the document refused
            return "refused: %s" % e
        frame = pd.DataFrame({f.name: [c[f.name] for c in cases] for f in doc.fields},
                             dtype=object)
        for f in doc.fields:
            if f.data_type == "boolean":
                frame[f.name] = [None if c[f.name] is None else
                                 {"true": True, "false": False}.get(c[f.name], c[f.name])
                                 for c in cases]
            elif f.data_type != "string" and not any(c[f.name] == "zz" for c in cases):
                frame[f.name] = pd.to_numeric(frame[f.name], errors="coerce")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # the count of invalid cases
            result = model.score(frame, output_fields=True)
        rows = []
        for i in range(len(cases)):
            row = result.iloc[i]
            conf = row["confidence"]
            conf = None if conf is None or (isinstance(conf, float) and math.isnan(conf)) else float(conf)
            pred = row["prediction"]
            pred = None if pred is None or (isinstance(pred, float) and math.isnan(pred)) else pred
            ent = row.get("out_e")
            ent = None if ent is None or (isinstance(ent, float) and math.isnan(ent)) else ent
            inv = row.get("invalid")
            inv = None if inv is None or (isinstance(inv, float) and math.isnan(inv)) else inv
            rows.append({"prediction": pred, "confidence": conf, "entity": ent,
                         "out_p": row.get("out_p"), "out_c": row.get("out_c"),
                         "rule_ids": list(row["rule_ids"]),
                         "invalid": inv is not None, "invalid_field": inv})
        return rows


def unwrap_single(p):
    """`p` with each compound of one member replaced by the member."""
    if p[0] != "compound":
        return p
    members = [unwrap_single(m) for m in p[2]]
    if len(members) == 1:
        return members[0]
    return ("compound", p[1], members)


def unwrap_rules(rules):
    out = []
    for r in rules:
        r = dict(r, predicate=unwrap_single(r["predicate"]))
        if r["kind"] == "compound":
            r["rules"] = unwrap_rules(r["rules"])
        out.append(r)
    return out


class Reference:
    """JPMML-Evaluator through its Python package.

    Two of its readings are not compared but mapped (docs/pmml-support.md
    lists them): it refuses a compound predicate of one member, which it
    is given as its member (as --pmml-standard reads it); it fails a case
    that no rule fires when the rule set has no defaultScore, which is
    taken as no prediction and no confidence, or has a defaultScore but no
    defaultConfidence, which is taken as the defaultScore with no
    confidence (what the PMML standard gives). Any other failure of a
    case is an invalid result when it names an invalid value, else a
    refusal of the case (counted, not compared)."""

    def __init__(self):
        from jpmml_evaluator import make_evaluator  # noqa: F401
        self.make_evaluator = make_evaluator

    def score(self, pmml, doc, cases):
        doc = copy.copy(doc)
        doc.rules = unwrap_rules(doc.rules)
        pmml = to_pmml(doc)
        try:
            evaluator = self.make_evaluator(pmml.encode("utf-8")).verify()
        except Exception as e:
            return "refused: %s" % str(e).splitlines()[0]
        rows = []
        for c in cases:
            args = {}
            for f in doc.fields:
                v = c[f.name]
                if v is not None and f.data_type not in ("string", "boolean") and v != "zz":
                    v = int(v) if f.data_type == "integer" else float(v)
                args[f.name] = v
            try:
                r = evaluator.evaluate(args)
            except Exception as e:
                text = str(e).splitlines()[0] if str(e) else type(e).__name__
                if "RuleSet@defaultScore" in text:
                    rows.append({"prediction": None, "confidence": None,
                                 "entity": None, "invalid": False})
                    continue
                if "RuleSet@defaultConfidence" in text:
                    rows.append({"prediction": doc.default_score, "confidence": None,
                                 "entity": None, "invalid": False})
                    continue
                # A function's own failure (a missing argument, a result
                # outside its domain) is no invalid input value.
                function_failure = 'Function "' in text
                invalid = not function_failure and (
                    "invalid value" in text or "cannot accept missing value" in text
                    or "InvalidResult" in text)
                rows.append({"prediction": None, "confidence": None, "entity": None,
                             "invalid": invalid, "refused": not invalid, "error": text})
                continue
            conf = r.get("out_c")
            rows.append({"prediction": r.get("t"), "confidence": conf,
                         "entity": r.get("out_e"), "invalid": False})
        return rows


def close(a, b):
    if a is None or b is None:
        return a is None and b is None
    if a == b:
        return True
    return abs(a - b) <= 1e-12 * max(abs(a), abs(b))


def simple_rules(rules, acc):
    """The document's SimpleRules in document order."""
    for r in rules:
        if r["kind"] == "compound":
            simple_rules(r["rules"], acc)
        else:
            acc.append(r)
    return acc


def rules_by_id(doc):
    """Each rule under the identifier both scorers give it: its id, else
    its position among the SimpleRules counted from 1."""
    return {r["id"] if r["id"] is not None else str(k + 1): r
            for k, r in enumerate(simple_rules(doc.rules, []))}


def number(text):
    return 1.0 if text is None else float(text)


def known_deviation(doc, case, o, r):
    """The name of a deviation docs/pmml-support.md lists that explains
    the difference of one case, or None."""
    if o["invalid"] and not r["invalid"]:
        # The reference checks a field's value only when a predicate reads
        # it; a value the generator made invalid is invalid all the same.
        value = case.get(o["invalid_field"])
        if value in INVALID_VALUES or value is None:
            return "reference checks a value only where a predicate reads it"
        field = next(f for f in doc.fields if f.name == o["invalid_field"])
        t = field.treatment
        if t.get("outliers") == "asMissingValues" and \
                t.get("missingValueTreatment") == "returnInvalid" and \
                not float(t["lowValue"]) <= float(value) <= float(t["highValue"]):
            return "reference: an outlier made missing is not invalid under returnInvalid"
    if o["invalid"] or r["invalid"] or not o["rule_ids"]:
        return None
    by_id = rules_by_id(doc)
    fired = [(i, by_id[i]) for i in o["rule_ids"]]
    if doc.method == "weightedMax":
        # The reference takes, of each category's first fired rule of the
        # greatest weight, the one of the greatest confidence, where the
        # standard's text takes the rule of the greatest weight.
        heaviest = {}
        for i, x in fired:
            best = heaviest.get(x["score"])
            if best is None or number(x["weight"]) > number(best[1]["weight"]):
                heaviest[x["score"]] = (i, x)
        top = max(number(x["confidence"]) for _, x in heaviest.values())
        chosen = heaviest.get(r["prediction"])
        if chosen is not None and chosen[0] == r["entity"] and \
                number(chosen[1]["confidence"]) == top and close(r["confidence"], top):
            return "reference's weightedMax compares the heaviest rules' confidences"
    if doc.method == "weightedSum" and o["prediction"] != r["prediction"]:
        sums = {}
        for _, x in fired:
            sums[x["score"]] = sums.get(x["score"], 0.0) + number(x["weight"])
        # A category no rule of which fired sums 0: when every fired rule
        # weighs 0, every category ties.
        top = max([0.0] + list(sums.values()))
        if sums.get(o["prediction"], 0.0) == sums.get(r["prediction"], 0.0) == top:
            return "a tie of weightedSum sums: the two break it differently"
    return None


# Cases the reference fails where the plug-in scores them, by the
# reference's message (docs/pmml-support.md lists them).
REFERENCE_FAILURES = [
    # An invalid ordinal value kept asIs has no place in the order.
    ("cannot be ordered", "reference fails an ordinal comparison of a value kept asIs"),
    ("MissingArgumentException",
     "reference fails a function of a missing argument (here: a missing result)"),
    ("returned invalid value",
     "reference fails the case on a function's invalid result (here: missing to the rules)"),
    ('Function "/" failed',
     "reference fails the case on a function's invalid result (here: missing to the rules)"),
    ("UndefinedResultException",
     "reference fails the case on a function's invalid result (here: missing to the rules)"),
    ("Expected integer value, got double value",
     "reference refuses a fraction compared with an integer field in an Apply"),
    ("No PMML data type for the intersection",
     "reference reads mapMissingTo or defaultValue of an Apply or FieldRef as a text"),
    ("Categorical value cannot be used in comparison",
     "reference reads mapMissingTo or defaultValue of an Apply or FieldRef as a text"),
]


def refusal_reason(error):
    for text, reason in REFERENCE_FAILURES:
        if text in error:
            return reason
    return None


def case_difference(doc, o, r):
    """What differs between the two results of one case, or None."""
    if r.get("refused"):
        return "reference refuses the case: %s" % r["error"]
    if o["invalid"] or r["invalid"]:
        if o["invalid"] == r["invalid"]:
            return None
        return "invalid: ours %s, reference %s%s" % (
            o["invalid"], r["invalid"], (" (%s)" % r["error"]) if r.get("error") else "")
    what = []
    if o["prediction"] != r["prediction"]:
        what.append("prediction ours %r reference %r" % (o["prediction"], r["prediction"]))
    oc = None if o["confidence"] in (None, -1) else o["confidence"]
    if not close(oc, r["confidence"]):
        what.append("confidence ours %r reference %r" % (o["confidence"], r["confidence"]))
    if o["entity"] != r["entity"]:
        what.append("entityId ours %r reference %r" % (o["entity"], r["entity"]))
    if doc.method == "firstHit" and r["entity"] is not None and o["rule_ids"] != [r["entity"]]:
        what.append("rule_ids ours %r reference entityId %r" % (o["rule_ids"], r["entity"]))
    return "; ".join(what) if what else None


def compare(doc, cases, ours, ref, known=None):
    """The differences of one document, as (case index, text) pairs; those
    a listed deviation explains are counted in `known` instead."""
    if isinstance(ours, str) or isinstance(ref, str):
        if isinstance(ours, str) and isinstance(ref, str):
            return []
        return [(-1, "ours: %s; reference: %s" % (
            ours if isinstance(ours, str) else "scored",
            ref if isinstance(ref, str) else "scored"))]
    diffs = []
    for i, (o, r) in enumerate(zip(ours, ref)):
        text = case_difference(doc, o, r)
        if text is None:
            if known is not None:
                key = " agree, invalid in both" if o["invalid"] else " agree"
                known[key] = known.get(key, 0) + 1
            continue
        if r.get("refused"):
            reason = refusal_reason(r["error"])
        else:
            reason = known_deviation(doc, cases[i], o, r)
        if reason is None:
            diffs.append((i, text))
        elif known is not None:
            known[reason] = known.get(reason, 0) + 1
    return diffs


SKIPPED_MISSING = "reference leaves out a missing argument of min, max, sum, avg, concat; " \
    "isIn of it is false"
INFINITE_DIVISION = "reference reads a division by zero as an infinite number"


def explain_by_reading(doc, cases, diffs, ref_rows, ours, known):
    """`diffs` without the cases that the reference's reading of missing
    arguments explains: the plug-in, given the document rewritten into
    that reading, agrees with the reference there (counted in `known`)."""
    for division, name in ((False, SKIPPED_MISSING), (True, INFINITE_DIVISION)):
        if not diffs or not doc.derived or isinstance(ref_rows, str) or diffs[0][0] < 0:
            return diffs
        variant = reference_reading(doc, division)
        if variant is None:
            continue
        picked = [cases[i] for i, _ in diffs]
        again = ours.score(to_pmml(variant), variant, picked)
        if isinstance(again, str):
            continue
        left = []
        for (i, text), o in zip(diffs, again):
            if compare(variant, [cases[i]], [o], [ref_rows[i]], {}):
                left.append((i, text))
            elif known is not None:
                known[name] = known.get(name, 0) + 1
        diffs = left
    return diffs


# ---------------------------------------------------------------------------
# Shrinking: smaller variants of a document, tried while the difference stays.

def predicate_variants(p):
    if p[0] != "compound":
        if p[0] not in ("true",):
            yield ("true",)
        return
    members = p[2]
    for m in members:
        yield m
    if len(members) > 1:
        for i in range(len(members)):
            yield ("compound", p[1], members[:i] + members[i + 1:])
    for i, m in enumerate(members):
        for v in predicate_variants(m):
            yield ("compound", p[1], members[:i] + [v] + members[i + 1:])


def rules_variants(rules):
    for i in range(len(rules)):
        yield rules[:i] + rules[i + 1:]
    for i, r in enumerate(rules):
        if r["kind"] == "compound":
            yield rules[:i] + r["rules"] + rules[i + 1:]
            for inner in rules_variants(r["rules"]):
                if not inner:
                    continue  # a CompoundRule holds at least one rule
                nr = dict(r, rules=inner)
                yield rules[:i] + [nr] + rules[i + 1:]
            for v in predicate_variants(r["predicate"]):
                yield rules[:i] + [dict(r, predicate=v)] + rules[i + 1:]
        else:
            for key in ("dists",):
                if r[key]:
                    yield rules[:i] + [dict(r, dists=[])] + rules[i + 1:]
            for v in predicate_variants(r["predicate"]):
                yield rules[:i] + [dict(r, predicate=v)] + rules[i + 1:]


def used_fields(rules, acc):
    def walk(p):
        if p[0] in ("simple", "set"):
            acc.add(p[1])
        elif p[0] == "compound":
            for m in p[2]:
                walk(m)
    for r in rules:
        walk(r["predicate"])
        if r["kind"] == "compound":
            used_fields(r["rules"], acc)
    return acc


def doc_variants(doc):
    for rules in rules_variants(doc.rules):
        d = copy.copy(doc)
        d.rules = rules
        yield d
    if doc.default_confidence is not None:
        d = copy.copy(doc)
        d.default_confidence = None
        yield d
    if doc.default_score is not None:
        d = copy.copy(doc)
        d.default_score = None
        yield d
    used = used_fields(doc.rules, set())
    for f in reversed(doc.derived):
        if f.name in used:
            used |= f.reads
    for f in doc.derived:
        if f.name not in used:
            d = copy.copy(doc)
            d.derived = [g for g in doc.derived if g is not f]
            yield d
    if len(doc.fields) > 1:
        for f in doc.fields:
            if f.name not in used:
                d = copy.copy(doc)
                d.fields = [g for g in doc.fields if g is not f]
                yield d


def kind_of(text):
    """What differs, without the values: the shrinker keeps it."""
    return text.split(" ")[0].rstrip(":")


# Refusals of the plug-in that --pmml-standard keeps (docs/pmml-support.md;
# in a rule's top `and`, and set predicates in its top `or`, it reads them):
# the rule named is dropped and the document scored again.
KEPT_REFUSALS = {
    "260152": "the plug-in refuses a value the field does not declare",
    "260157": "the plug-in refuses an empty range or two values of a nominal field in one and",
    "260224": "the plug-in refuses an ordinal comparison that leaves no category",
    "260272": "the plug-in refuses a second predicate on a field in one rule's set predicate",
}


def without_rule(rules, target):
    out = []
    for r in rules:
        if r is target:
            continue
        if r["kind"] == "compound":
            r = dict(r, rules=without_rule(r["rules"], target))
            if not r["rules"]:
                continue  # a CompoundRule holds at least one rule
        out.append(r)
    return out


def drop_refused_rule(doc, refusal):
    """`doc` without the rule a kept refusal names, or None."""
    code = refusal.split("error ")[-1][:6] if "error " in refusal else ""
    if code not in KEPT_REFUSALS or 'SimpleRule "' not in refusal:
        return None, None
    name = refusal.split('SimpleRule "', 1)[1].split('"', 1)[0]
    target = rules_by_id(doc).get(name)
    if target is None:
        return None, None
    d = copy.copy(doc)
    d.rules = without_rule(doc.rules, target)
    return d, KEPT_REFUSALS[code]


def shrink(doc, case, ours, ref, kind, budget=2000):
    def differs(d):
        pmml = to_pmml(d)
        r = ref.score(pmml, d, [case])
        found = compare(d, [case], ours.score(pmml, d, [case]), r)
        found = explain_by_reading(d, [case], found, r, ours, None)
        return any(kind_of(t) == kind for _, t in found)
    steps = 0
    changed = True
    while changed and steps < budget:
        changed = False
        for d in doc_variants(doc):
            steps += 1
            if differs(d):
                doc = d
                changed = True
                break
            if steps >= budget:
                break
    return doc


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100, help="documents to generate")
    ap.add_argument("--cases", type=int, default=40, help="input cases per document")
    ap.add_argument("--invalid-rate", type=float, default=0.03,
                    help="share of cells holding a value the field does not accept")
    ap.add_argument("--ruleset-score", default="build/ruleset-score")
    ap.add_argument("--python", action="store_true",
                    help="score with the Python package (pmml_standard=True) instead")
    ap.add_argument("--out", default="build/differential",
                    help="folder for the shrunk documents that differ")
    ap.add_argument("--no-shrink", action="store_true")
    ap.add_argument("--treatments", action="store_true",
                    help="value treatments of the mining schema on some fields")
    ap.add_argument("--derived", action="store_true",
                    help="derived fields, read by some of the rules' predicates")
    ap.add_argument("--max-reports", type=int, default=20)
    args = ap.parse_args()

    try:
        ref = Reference()
        ours = Ours(args.ruleset_score, args.python)
    except Exception as e:
        print("differential: cannot run: %s" % e, file=sys.stderr)
        return 2
    os.makedirs(args.out, exist_ok=True)
    found = 0
    known = {}
    documents_differing = 0
    cases_total = 0
    for k in range(args.count):
        rng = random.Random("%d/%d" % (args.seed, k))
        doc = generate(rng)
        if args.treatments:
            gen_treatments(random.Random("%d/%d/treatments" % (args.seed, k)), doc)
        if args.derived:
            gen_derived(random.Random("%d/%d/derived" % (args.seed, k)), doc)
        cases = gen_cases(rng, doc, args.cases, args.invalid_rate)
        cases_total += len(cases)
        pmml = to_pmml(doc)
        o = ours.score(pmml, doc, cases)
        for _ in range(50):
            if not isinstance(o, str):
                break
            smaller, reason = drop_refused_rule(doc, o)
            if smaller is None:
                break
            known[reason] = known.get(reason, 0) + 1
            doc = smaller
            pmml = to_pmml(doc)
            o = ours.score(pmml, doc, cases)
        r = ref.score(pmml, doc, cases)
        diffs = compare(doc, cases, o, r, known)
        diffs = explain_by_reading(doc, cases, diffs, r, ours, known)
        if not diffs:
            continue
        documents_differing += 1
        if found >= args.max_reports:
            continue
        found += 1
        index, text = diffs[0]
        case_list = cases if index < 0 else [cases[index]]
        small = doc
        if not args.no_shrink:
            small = shrink(doc, case_list[0], ours, ref, kind_of(text)) \
                if index >= 0 else doc
        name = os.path.join(args.out, "seed%d-doc%d" % (args.seed, k))
        with open(name + ".pmml", "w") as f:
            f.write(to_pmml(small))
        with open(name + ".csv", "w") as f:
            f.write(to_csv(small, case_list))
        sp = to_pmml(small)
        sr = ref.score(sp, small, case_list)
        again = compare(small, case_list, ours.score(sp, small, case_list), sr)
        again = explain_by_reading(small, case_list, again, sr, ours, None)
        print("doc %d (%d rules, %s): %d differing cases; case %d: %s" % (
            k, rule_count(doc.rules), doc.method, len(diffs), index, text))
        print("  shrunk to %d rules: %s.pmml / .csv: %s" % (
            rule_count(small.rules), name, again[0][1] if again else "(no longer differs)"))
    for reason, n in sorted(known.items()):
        if reason.startswith(" agree"):
            print("cases that%s: %d" % (reason, n))
        else:
            print("listed deviation, %d times: %s" % (n, reason))
    print("differential: seed %d, %d documents, %d cases, %d documents differ" % (
        args.seed, args.count, cases_total, documents_differing))
    return 1 if documents_differing else 0


if __name__ == "__main__":
    sys.exit(main())
