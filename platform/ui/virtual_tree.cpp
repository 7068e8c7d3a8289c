#include "platform/ui/virtual_tree.h"

#include <algorithm>

#include "platform/rtl/format.h"

namespace qb::ui {

TVirtualNode* TVirtualNode::Child(int index) const {
  if (index < 0 || index >= ChildCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return children_[static_cast<size_t>(index)].get();
}

int TVirtualNode::Index() const {
  if (!parent_) return 0;
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

TVirtualStringTree::TVirtualStringTree(TComponent* owner) : TWinControl(owner, true) { root_.expanded_ = true; }

bool TVirtualStringTree::Below(const TVirtualNode* node, const TVirtualNode* ancestor) const {
  for (; node; node = node->parent_)
    if (node == ancestor) return true;
  return false;
}

bool TVirtualStringTree::Contains(const TVirtualNode* node) const { return node && node != &root_ && Below(node, &root_); }

TVirtualNode* TVirtualStringTree::AddChild(TVirtualNode* parent, std::any data) {
  if (parent && !Contains(parent)) throw EInvalidOperation("The node belongs to another tree");
  TVirtualNode* owner = parent ? parent : &root_;
  owner->children_.push_back(std::make_unique<TVirtualNode>());
  TVirtualNode* node = owner->children_.back().get();
  node->parent_ = owner;
  node->Data = std::move(data);
  Changed();
  return node;
}

void TVirtualStringTree::DeleteNode(TVirtualNode* node) {
  if (!Contains(node)) return;
  if (Below(focused_, node)) focused_ = nullptr;
  if (Below(selected_, node)) selected_ = nullptr;
  auto& siblings = node->parent_->children_;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == node; }));
  Changed();
}

void TVirtualStringTree::Clear() {
  focused_ = selected_ = nullptr;
  root_.children_.clear();
  Changed();
}

TVirtualNode* TVirtualStringTree::GetFirst() const {
  return root_.children_.empty() ? nullptr : root_.children_.front().get();
}

TVirtualNode* TVirtualStringTree::GetNext(const TVirtualNode* node) const {
  if (!Contains(node)) return nullptr;
  if (!node->children_.empty()) return node->children_.front().get();
  for (; node && node != &root_; node = node->parent_) {
    const auto& siblings = node->parent_->children_;
    int i = node->Index();
    if (i + 1 < static_cast<int>(siblings.size())) return siblings[static_cast<size_t>(i) + 1].get();
  }
  return nullptr;
}

TVirtualNode* TVirtualStringTree::GetPrevious(const TVirtualNode* node) const {
  if (!Contains(node)) return nullptr;
  int i = node->Index();
  if (i == 0) return node->parent_ == &root_ ? nullptr : node->parent_;
  TVirtualNode* prev = node->parent_->children_[static_cast<size_t>(i) - 1].get();
  while (!prev->children_.empty()) prev = prev->children_.back().get();
  return prev;
}

TVirtualNode* TVirtualStringTree::NodeParent(const TVirtualNode* node) const {
  return Contains(node) && node->parent_ != &root_ ? node->parent_ : nullptr;
}

bool TVirtualStringTree::SetFocusedNode(TVirtualNode* node) {
  if (node && !Contains(node)) return false;
  if (node == focused_) return true;
  if (OnFocusChanging && !OnFocusChanging(this, focused_, node)) return false;
  focused_ = node;
  Changed();
  if (OnFocusChanged) OnFocusChanged(this, node);
  return true;
}

void TVirtualStringTree::SetSelected(TVirtualNode* node, bool selected) {
  if (!Contains(node)) return;
  if (selected) selected_ = node;
  else if (selected_ == node) selected_ = nullptr;
  Changed();
}

bool TVirtualStringTree::SetExpanded(TVirtualNode* node, bool expanded) {
  if (!Contains(node)) return false;
  if (node->expanded_ == expanded) return true;
  if (!expanded && OnCollapsing && !OnCollapsing(this, node)) {
    Changed();  // the peer shows the node open again
    return false;
  }
  node->expanded_ = expanded;
  Changed();
  return true;
}

void TVirtualStringTree::FullExpand() {
  for (TVirtualNode* n = GetFirst(); n; n = GetNext(n)) n->expanded_ = true;
  Changed();
}

std::string TVirtualStringTree::Text(TVirtualNode* node) { return OnGetText ? OnGetText(this, node) : std::string(); }

void TVirtualStringTree::SetDefaultNodeHeight(int height) { Assign(nodeHeight_, std::max(height, 1)); }

void TVirtualStringTree::SetIndent(int indent) { Assign(indent_, std::max(indent, 0)); }

}  // namespace qb::ui
