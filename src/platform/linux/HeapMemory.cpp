#include "platform/HeapMemory.h"

#include <malloc.h>

namespace quarn {
namespace {

// glibc keeps freed memory inside its heaps; malloc_trim gives back the top
// of each heap and every whole free page within them.
class GlibcHeap final : public HeapMemory {
public:
    void returnFreeMemory() const override { ::malloc_trim(0); }
};

}  // namespace

const HeapMemory& HeapMemory::system() {
    static const GlibcHeap heap;
    return heap;
}

}  // namespace quarn
