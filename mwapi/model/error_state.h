// The MWAPI error state: errors found in the model are recorded with the
// reference of the element or attribute concerned and raised as M errors
// when the command has done its work; the first error of a command wins,
// and its reference is what $EREF reads until the next error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/element.h"

namespace zvk::mw {

class MSsvnNode;

class MErrorState {
  public:
    // 0 clears the code (the reference stays).  A nonzero code while one
    // is pending changes nothing and answers whether its reference is
    // still empty; otherwise it is stored with an empty reference.
    bool Reset(int code);
    bool SetElement(int code, MElementRef element);
    void SetAttribute(int code, MElementRef element, int attribute);
    // An error on a name under one of a window's collections, which need
    // not name an element: ^$WINDOW(window,collection,name).
    void SetCollectionName(int code, MElementRef window, std::string_view collection, std::string_view name);
    // An error on a node below an element that is no element itself (a
    // menu item's attribute): the element's reference with `subscripts`.
    void SetBelow(int code, MElementRef element, const std::vector<std::string_view>& subscripts);
    // The reference of a node walk (root first), with one more subscript
    // when a name is given.
    void Raise(int code, const std::vector<MSsvnNode*>& chain, const std::string_view* name);
    int Code() const { return code_; }
    // The last object error: why a hosted control could not be made (-1
    // it failed on the way, -2 it made no window), or how many references
    // a control kept to its site when the site went.
    void SetLastOleError(std::int32_t value) { last_ole_ = value; }
    std::int32_t LastOleError() const { return last_ole_; }
    const std::string& Reference() const { return reference_; }
    // Raises the pending error as an M error; nothing when none is pending.
    void RaisePending();
    // Writes one subscript: canonic numbers as they are, other texts in
    // double quotes with their double quotes doubled, so the reference
    // text is a valid reference.
    static void AppendSubscript(std::string& out, std::string_view text);
    static std::string ElementReference(MElementRef element);

  private:
    std::int32_t last_ole_ = 0;
    void Publish();
    int code_ = 0;
    std::string reference_;
};

// Raises the M error of an MWAPI code.
[[noreturn]] void MwRaiseCode(int code);

}  // namespace zvk::mw
