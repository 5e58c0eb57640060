#pragma once
// Handles onto the running shell.

#include <memory>
#include <utility>

namespace vespera::shell {

class Runtime;  // the running shell's shared state (shell/runtime.h)

// A shared, cloneable handle to the running application shell.
class ShellHandle {
public:
    explicit ShellHandle(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
    ShellHandle clone() const { return *this; }
    Runtime& runtime() const { return *runtime_; }
    const std::shared_ptr<Runtime>& shared() const { return runtime_; }

private:
    std::shared_ptr<Runtime> runtime_;
};

// The shell's application object, as the setup step and plug-in set-ups receive it for the
// duration of the call.
class App {
public:
    explicit App(ShellHandle handle) : handle_(std::move(handle)) {}
    const ShellHandle& handle() const { return handle_; }
    Runtime& runtime() const { return handle_.runtime(); }

private:
    ShellHandle handle_;
};

}  // namespace vespera::shell
