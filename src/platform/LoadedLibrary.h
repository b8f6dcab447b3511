#pragma once

#include <QString>

#include <dlfcn.h>

#include <type_traits>

namespace lumarist {

// A system library loaded by the first use of one of its calls rather than by every start of
// the program, and its calls looked up by name. The handle is never closed: the calls stay
// valid for the process's life.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name) : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) missing_ = QString::fromLocal8Bit(::dlerror());
    }

    // Sets `call` to the library's `symbol`, or to null; the first failure is kept as the
    // loader's own words.
    template <typename Call>
    void take(Call& call, const char* symbol) {
        static_assert(std::is_pointer_v<Call>);
        call = handle_ != nullptr ? reinterpret_cast<Call>(::dlsym(handle_, symbol)) : nullptr;
        if (call == nullptr && missing_.isEmpty()) missing_ = QString::fromLocal8Bit(::dlerror());
    }

    // Empty when the library and every call asked for were found, else why not.
    const QString& missing() const { return missing_; }

private:
    void* handle_;
    QString missing_;
};

}  // namespace lumarist
