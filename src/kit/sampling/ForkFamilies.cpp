/*
 * Groups sampled processes into fork families and counts the members of each family that hold
 * memory. group first links each member to its parent by binary search on PID, so members must be
 * sorted by PID. It then finds the top of each member's chain of same-program ancestors, and
 * finally merges tops that share a parent and a program into one family. The scratch vectors stay
 * between calls so their storage is reused; room sums their capacities and shrink passes each one
 * to spare_room::shrinkVector.
 */
#include "kit/sampling/ForkFamilies.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "kit/support/SpareRoom.h"

namespace quarn {
namespace {

// Sentinels no real index reaches: none marks a missing parent or a top not yet known, and
// visiting marks a member on the walk in progress.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
constexpr std::size_t visiting = none - 1;

// A fork keeps its parent's program, and with it the executable's name and
// the short name (unless it renames itself, which changes only the latter).
bool sameProgram(const ForkFamilies::Member& a, const ForkFamilies::Member& b) {
    return (!a.name.empty() && a.name == b.name) || (!a.shortName.empty() && a.shortName == b.shortName);
}

std::string_view programOf(const ForkFamilies::Member& member) {
    return member.name.empty() ? member.shortName : member.name;
}

}  // namespace

void ForkFamilies::group(std::span<const Member> members) {
    const std::size_t count = members.size();
    const auto byPID = [](const Member& member, int32_t pid) { return member.pid < pid; };
    parent_.assign(count, none);
    for (std::size_t index = 0; index < count; ++index) {
        const int32_t ppid = members[index].ppid;
        const auto found = std::lower_bound(members.begin(), members.end(), ppid, byPID);
        // A member whose ppid equals its own PID gets no parent, so it cannot be its own parent.
        if (found != members.end() && found->pid == ppid && found->pid != members[index].pid) {
            parent_[index] = static_cast<std::size_t>(found - members.begin());
        }
    }

    // The top of each member's chain of same-program ancestors. A table read
    // while a PID was reused may show a loop; the walk ends where it closes.
    top_.assign(count, none);
    for (std::size_t index = 0; index < count; ++index) {
        path_.clear();
        std::size_t at = index;
        std::size_t top = none;
        while (top == none) {
            // Meeting a member already on this walk means the parent links form a loop; the member
            // where the loop closes becomes the top of the whole path.
            if (top_[at] == visiting) {
                top = at;
                break;
            }
            // A top found by an earlier walk is reused, so each member is pushed onto a path only
            // once across all walks.
            if (top_[at] != none) {
                top = top_[at];
                break;
            }
            top_[at] = visiting;
            path_.push_back(at);
            const std::size_t parent = parent_[at];
            // The chain ends at a member with no listed parent, or at one whose parent runs a
            // different program.
            if (parent == none || !sameProgram(members[at], members[parent])) {
                top = at;
                break;
            }
            at = parent;
        }
        for (const std::size_t walked : path_) top_[walked] = top;
    }

    // Tops under one parent that run one program are one family.
    tops_.clear();
    for (std::size_t index = 0; index < count; ++index) {
        if (top_[index] == index) tops_.push_back(index);
    }
    // Sorting by parent, program and then index puts sibling tops of one program side by side, and
    // the index keeps the order fixed when the other fields tie.
    std::sort(tops_.begin(), tops_.end(), [&](std::size_t a, std::size_t b) {
        return std::tuple(members[a].ppid, programOf(members[a]), a) < std::tuple(members[b].ppid, programOf(members[b]), b);
    });
    family_.assign(count, 0);
    counts_.clear();
    for (std::size_t at = 0; at < tops_.size(); ++at) {
        const Member& top = members[tops_[at]];
        // Example: sorted tops (ppid 1, "sh"), (ppid 1, "worker") and (ppid 1, "worker") get
        // families 0, 1 and 1.
        const bool sibling = at > 0 && members[tops_[at - 1]].ppid == top.ppid &&
                             programOf(members[tops_[at - 1]]) == programOf(top);
        if (!sibling) counts_.push_back(0);
        family_[tops_[at]] = counts_.size() - 1;
    }
    // Each member takes its top's family, since top_ always names a top numbered above; only
    // members that hold memory add to the count, so a family's count can be 0.
    for (std::size_t index = 0; index < count; ++index) {
        family_[index] = family_[top_[index]];
        if (members[index].holdsMemory) ++counts_[family_[index]];
    }
}

std::size_t ForkFamilies::room() const {
    return parent_.capacity() + top_.capacity() + family_.capacity() + counts_.capacity() + tops_.capacity() +
           path_.capacity();
}

void ForkFamilies::shrink() {
    spare_room::shrinkVector(parent_);
    spare_room::shrinkVector(top_);
    spare_room::shrinkVector(family_);
    spare_room::shrinkVector(counts_);
    spare_room::shrinkVector(tops_);
    spare_room::shrinkVector(path_);
}

}  // namespace quarn
