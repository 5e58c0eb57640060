#pragma once
// The shell's typed state: at most one value per C++ type, shared by every thread.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace vespera::shell {

class StateStore {
public:
    // Stores the value unless one of its type is there already; tells whether it was stored.
    template <class T>
    bool manage(T value) {
        std::lock_guard guard(lock_);
        auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
        if (inserted) it->second = std::make_shared<const T>(std::move(value));
        return inserted;
    }

    // The value of type T, or null. The value lives as long as the store.
    template <class T>
    const T* try_get() const {
        std::lock_guard guard(lock_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<const T*>(it->second.get());
    }

private:
    mutable std::mutex lock_;
    std::map<std::type_index, std::shared_ptr<const void>> values_;
};

}  // namespace vespera::shell
