// Large blocks of memory that a program is about to fill.
#pragma once

#include <cstddef>
#include <vector>

namespace quernel {

// Asks that the block be backed by huge pages where the system offers them to programs that ask
// (Linux' transparent huge pages): a list of a million records then costs a few dozen page faults
// instead of tens of thousands, each of which, in a virtual machine especially, costs as much as
// filling the page. A hint: nothing changes where it is not taken, and nothing else is asked.
void preferHugePages(void* block, std::size_t bytes);

// The same for what a vector has reserved beyond its elements.
template <typename T>
void preferHugePages(std::vector<T>& v) {
    preferHugePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace quernel
