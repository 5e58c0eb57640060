/*
 * Construction adopts a reference, moves hand it on, and destruction or reset() gives it back, so
 * early returns need no manual unref.
 */
#pragma once
// A move-only owner of one GObject reference.

#include <glib-object.h>

#include <utility>

namespace vespera::gtk {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns.
    explicit GObjectPtr(T* owned) : ptr_(owned) {}
    // For pointers the caller does not own: the added reference is the one later released.
    static GObjectPtr ref(T* borrowed) {
        if (borrowed != nullptr) g_object_ref(borrowed);
        return GObjectPtr(borrowed);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        // Without this check, moving an object onto itself would release its reference.
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void reset() {
        // Clears the pointer before the unref, so code run by finalisation already sees it empty.
        if (ptr_ != nullptr) g_object_unref(std::exchange(ptr_, nullptr));
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace vespera::gtk
