// A process tree as a short text for comparing trees in tests.
#pragma once

#include <string>
#include <vector>

#include "app/present/hierarchy/ProcessTree.h"

namespace quarn::test {

// "1(2(4) 3) 9": PIDs, children in parentheses, in display order.
inline std::string describe(const std::vector<ProcNode>& nodes) {
    std::string out;
    for (const ProcNode& node : nodes) {
        if (!out.empty()) out += " ";
        out += std::to_string(node.process.pid());
        if (!node.children.empty()) out += "(" + describe(node.children) + ")";
    }
    return out;
}

}  // namespace quarn::test
