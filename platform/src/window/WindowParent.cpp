// Re-parenting windows (SetParent).
#include "window/WindowHooks.h"
#include "window/WindowTable.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"
#include "platform/Message.h"

#include <algorithm>

using namespace platform::window;

namespace {

// Erase-remove drops every copy of `hwnd`, not just the first.
void Erase(std::vector<HWND>& list, HWND hwnd) { list.erase(std::remove(list.begin(), list.end(), hwnd), list.end()); }

}  // namespace

// Checks and changes the table under the lock. The user-layer hook runs only after the block
// closes, because it is called holding no lock.
HWND SetParent(HWND hwnd, HWND newParent) {
    HWND oldParent = nullptr;
    RECT oldRect{};
    bool child = false;
    {
        WindowLockGuard guard(Window_Lock());
        WindowRef w = Window_FindLocked(hwnd);
        WindowRef p = newParent ? Window_FindLocked(newParent) : nullptr;
        DWORD error = ERROR_SUCCESS;
        if (!w || (newParent && !p)) {
            error = ERROR_INVALID_WINDOW_HANDLE;
        } else if (w->messageOnly) {
            error = ERROR_INVALID_PARAMETER;
        } else {
            // Whether the window is a child comes from its WS_CHILD style, not from having a
            // parent.
            child = (w->style & WS_CHILD) != 0;
            // The new parent must not lie inside the window itself.
            for (WindowRef up = p; up && !error; up = up->parent ? Window_FindLocked(up->parent) : nullptr) {
                if (up == w) error = ERROR_INVALID_PARAMETER;
            }
            // A child needs a real parent. A top-level window may take null, which clears its
            // owner.
            if (child && !p) error = ERROR_INVALID_PARAMETER;
        }
        if (error != ERROR_SUCCESS) {
            guard.unlock();
            return Fail(error, nullptr);
        }
        if (child) {
            oldParent = w->parent;
            oldRect = w->rect;
            if (WindowRef old = Window_FindLocked(w->parent)) Erase(old->children, w->handle);
            w->parent = p->handle;
            // Inserted at the front of the new parent's children, the first place in its z-order.
            p->children.insert(p->children.begin(), w->handle);
        } else {
            oldParent = w->owner;
            // The owner becomes the top-level ancestor of `newParent`. For top-level A with child
            // B and grandchild C, SetParent(w, C) sets w's owner to A, and the previous owner is
            // returned.
            WindowRef root = p;
            while (root && root->parent) {
                WindowRef up = Window_FindLocked(root->parent);
                if (!up) break;
                root = up;
            }
            w->owner = root ? root->handle : nullptr;
        }
    }
    if (child) Window_User().childReparented(hwnd, oldParent, oldRect);
    // A window that had no parent gives back the desktop (null here).
    SetLastError(ERROR_SUCCESS);
    return oldParent;
}
