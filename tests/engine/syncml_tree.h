#pragma once

// A SyncML message decoded into a tree of named elements, so tests can
// check the client's messages field by field:
//
//   const sml_node& alert = message.commands()[0];
//   EXPECT_EQ(alert.name, "Alert");
//   EXPECT_EQ(alert.at("Item/Meta/Anchor/Next"), "1700000000");
//
// Element names are those of the SyncML and MetInf code pages; texts are
// the inline strings or opaque bytes of an element, joined.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "syncml_tokens.h"
#include "wbxml_reader.h"

namespace qm::test {

struct sml_node {
  std::string name;
  std::string text;
  std::vector<sml_node> children;

  // The first child of that name, or null.
  const sml_node* child(std::string_view child_name) const {
    for (const sml_node& node : children) {
      if (node.name == child_name) return &node;
    }
    return nullptr;
  }
  // The node at a "/"-separated path of first children, or null.
  const sml_node* find(std::string_view path) const {
    const sml_node* node = this;
    while (node != nullptr && !path.empty()) {
      const std::size_t slash = path.find('/');
      node = node->child(path.substr(0, slash));
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return node;
  }
  bool has(std::string_view path) const { return find(path) != nullptr; }
  // The text at the path; "<absent>" when there is no such element.
  std::string at(std::string_view path) const {
    const sml_node* node = find(path);
    return node != nullptr ? node->text : std::string("<absent>");
  }
  // Every child of that name.
  std::vector<const sml_node*> all(std::string_view child_name) const {
    std::vector<const sml_node*> result;
    for (const sml_node& node : children) {
      if (node.name == child_name) result.push_back(&node);
    }
    return result;
  }
};

class sml_message {
 public:
  sml_message() = default;
  sml_message(const unsigned char* data, std::size_t size) : bytes_(data, data + size) { decode(); }
  explicit sml_message(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) { decode(); }

  bool ok() const { return result_ == WBXML_OK && root_.name == "SyncML"; }
  int result() const { return result_; }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  const sml_node& root() const { return root_; }
  const sml_node& header() const { return part("SyncHdr"); }
  const sml_node& body() const { return part("SyncBody"); }
  // The children of SyncBody, in order.
  const std::vector<sml_node>& commands() const { return body().children; }
  // The names of the children of SyncBody, with the Cmd of each Status:
  // {"Status SyncHdr", "Alert", "Final"}.
  std::vector<std::string> outline() const {
    std::vector<std::string> names;
    for (const sml_node& node : commands()) {
      names.push_back(node.name == "Status" ? "Status " + node.at("Cmd") : node.name);
    }
    return names;
  }
  // Every command of that name in SyncBody.
  std::vector<const sml_node*> all(std::string_view name) const { return body().all(name); }
  bool has_final() const { return body().has("Final"); }

 private:
  class builder final : public wbxml_element_handler {
   public:
    explicit builder(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    sml_node root;
    int element_start(const wbxml_element& element) override {
      const char* name = wbxml_element_name(wbxml_vocabulary::syncml, element.page, element.tag);
      sml_node node;
      node.name = name != nullptr ? name : "?" + std::to_string(element.tag);
      if (stack_.empty()) {
        root = std::move(node);
        stack_.push_back(&root);
      } else {
        stack_.back()->children.push_back(std::move(node));
        stack_.push_back(&stack_.back()->children.back());
      }
      return 0;
    }
    int element_content(const wbxml_element& element) override {
      stack_.back()->text.append(
          reinterpret_cast<const char*>(bytes_.data()) + element.content_position,
          element.content_length);
      return 0;
    }
    int element_end(const wbxml_element&) override {
      stack_.pop_back();
      return 0;
    }

   private:
    const std::vector<unsigned char>& bytes_;
    std::vector<sml_node*> stack_;
  };

  void decode() {
    builder tree(bytes_);
    wbxml_reader reader;
    result_ = reader.read(bytes_.data(), bytes_.size(), tree);
    root_ = std::move(tree.root);
  }
  const sml_node& part(std::string_view name) const {
    static const sml_node empty;
    const sml_node* node = root_.child(name);
    return node != nullptr ? *node : empty;
  }

  std::vector<unsigned char> bytes_;
  sml_node root_;
  int result_ = -1;
};

}  // namespace qm::test
