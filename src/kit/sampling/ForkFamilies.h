// Which processes share anonymous memory with a fork. A process that forks
// without running another program shares every anonymous page it had with
// the fork, copy-on-write, until one of them writes the page; each one's
// footprint counts the shared pages in full, so a program of 200 MiB with
// 60 sleeping forks would add up to 12 GiB. A fork family is the processes
// that may share so: a process and the forks below it that run the same
// program, together with the same-program siblings under one parent (the
// workers of a pool, also once their parent has gone). The sampler counts
// the members of a family of two or more by their proportional share.
//
// Grouping runs on every pass, so it keeps its storage between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quarn {

class ForkFamilies {
public:
    // One process as the grouping sees it.
    struct Member {
        int32_t pid = 0;
        int32_t ppid = 0;
        std::string_view name;       // the program's name as its sample carries it
        std::string_view shortName;  // the kernel's short name
        bool holdsMemory = false;    // has anonymous memory of its own to share: counts in its family's size
    };

    // Groups `members`, given in ascending PID order (the table's order). A
    // member whose parent is not among them heads its family.
    void group(std::span<const Member> members);

    // The members that hold memory in the family of member `index` of the
    // last grouping, itself included when it does.
    std::size_t familySize(std::size_t index) const { return counts_[family_[index]]; }

    // Room held, in elements; and giving back the room of a burst.
    std::size_t room() const;
    void shrink();

private:
    std::vector<std::size_t> parent_;  // per member: its parent's index, or `none`
    std::vector<std::size_t> top_;     // per member: the index of the topmost same-program ancestor
    std::vector<std::size_t> family_;  // per member: its family's number
    std::vector<std::size_t> counts_;  // per family number: the members that hold memory
    std::vector<std::size_t> tops_;    // the members that head a chain, sorted to find siblings
    std::vector<std::size_t> path_;    // the chain walked up from one member
};

}  // namespace quarn
