// Searches this process's writable memory for the byte forms of a secret,
// to show that nothing was left holding one: the pages in memory of every
// readable and writable mapping of /proc/self/maps (heaps, stacks of every
// thread, the data of every library, freed blocks not yet reused), read
// through /proc/self/mem, so a sanitizer sees no read of freed memory and a
// page that goes meanwhile is only skipped. A page swapped out is not read. Left out are the mappings of tens of gigabytes and more,
// which only the sanitizers' shadow memory and bookkeeping reach (they hold
// states of memory, never its bytes), and the scan's own storage: the forms are kept there,
// and so is each piece of memory read, so the search never finds itself.
//
// A freed block's first bytes hold the allocator's own record (who freed
// it, the free list), so past sixteen bytes the rest of a long form is
// looked for too, where no whole form lies around it.
//
// A test builds its forms in the scan's storage (ask for room, write the
// form there), so no other copy of the secret is made by the test; a copy
// it made anyway (a literal it typed from, an argument it built) is its own
// to wipe or to leave in read-only memory.
//
// The search means something only in a process whose objects all bound
// their symbols as they loaded: lazy binding saves the vector registers on
// the stack at a function's first call, and they hold whatever a copy last
// moved through them. A case that searches runs itself again in such a
// process (SearchHere). ThreadSanitizer's runtime saves them on the stack
// in its own calls too, so under it no case searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class MemoryScan {
public:
    MemoryScan();
    ~MemoryScan();
    MemoryScan(const MemoryScan&) = delete;
    MemoryScan& operator=(const MemoryScan&) = delete;

    // Room for a form of `bytes` bytes in the scan's storage, zeroed, for
    // the caller to write; null when the storage is full. The form's number
    // is its order of asking.
    char* AddForm(size_t bytes);
    // The forms of a text a user types: its UTF-16 units, then its code
    // page 936 bytes, then its UTF-8 bytes; false when the storage is full.
    bool AddTypedForms(const char16_t* text);
    // Form `i` and its size.
    const char* Form(size_t i) const { return m_forms.at(i).first; }
    size_t FormSize(size_t i) const { return m_forms.at(i).second; }

    struct Hit {
        std::uintptr_t address;
        size_t form;
        bool tail;            // only the form past its first sixteen bytes
        std::string mapping;  // the /proc/self/maps line it lies in
    };
    // Every place that holds a form.
    std::vector<Hit> Find() const;
    // The hits whose address lies within none of `places` (address, size).
    static std::vector<Hit> Outside(const std::vector<Hit>& hits,
                                    const std::vector<std::pair<const void*, size_t>>& places);
    // One line per hit; under AddressSanitizer its account of each address
    // (the block and the stack that allocated or freed it) goes to stderr.
    static std::string Describe(const std::vector<Hit>& hits);

private:
    char* m_storage = nullptr;  // the forms, then the read buffer
    size_t m_storageSize = 0;
    size_t m_formsUsed = 0;
    std::vector<std::pair<char*, size_t>> m_forms;
};

// Whether the current test case searches memory in this process. When
// this process did not bind every object as it loaded (LD_BIND_NOW), the
// case runs again in a process of this test binary that did, its output
// going to this one's, and fails here when it fails there; under
// ThreadSanitizer it is skipped. In both the case returns at once.
bool SearchHere();

}  // namespace testsupport
