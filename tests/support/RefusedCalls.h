#pragma once

#include <QByteArray>
#include <functional>
#include <initializer_list>
#include <optional>

namespace lumarist::test {

// Runs `work` in a child process in which every one of `calls` (system call numbers) fails with
// `error`, as in a sandbox or on a kernel without them, and returns what `work` gave back; or
// nothing where no system call filter can be set here. A failure of the test inside the child is
// told through the text it gives back.
std::optional<QByteArray> whileRefused(std::initializer_list<long> calls, int error,
                                       const std::function<QByteArray()>& work);

// From here on, in this process and every process it starts, each of `calls` fails with `error`.
// False where no system call filter can be set.
bool refuseCalls(std::initializer_list<long> calls, int error);

}  // namespace lumarist::test
