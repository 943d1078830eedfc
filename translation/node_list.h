// NodeList: a fixed list of DOM nodes in the order given, for the tag
// searches the translator answers itself (from the element index, and
// after leaving out the elements outside the PMML tree).
#ifndef RULESET_NODE_LIST_H_
#define RULESET_NODE_LIST_H_

#include <utility>
#include <vector>

#include "host/translation_framework.h"

namespace KVZantor_931 {

class NodeList : public DOMNodeList {
 public:
  explicit NodeList(std::vector<DOMNode*> nodes) : m_nodes(std::move(nodes)) {}
  ~NodeList() override = default;
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;

  DOMNode* item(XMLSize_t index) const override {
    return index < m_nodes.size() ? m_nodes[index] : nullptr;
  }
  XMLSize_t getLength() const override { return m_nodes.size(); }

 private:
  std::vector<DOMNode*> m_nodes;
};

}  // namespace KVZantor_931

#endif  // RULESET_NODE_LIST_H_
