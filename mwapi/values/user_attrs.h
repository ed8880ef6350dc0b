// User attributes: the names beginning with "Y" that M code may set on an
// element or on one of a list gadget's choices, each with its text.
#pragma once
#include <string>
#include <vector>

namespace zvk::mw {

struct MUserAttr {
    std::string name;
    std::string value;
};
using MUserAttrList = std::vector<MUserAttr>;

}  // namespace zvk::mw
