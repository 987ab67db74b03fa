#pragma once

#include <functional>

namespace flim::test {

// Runs f with the rights of an ordinary user when the tests run as root (as CI does), so that file and
// folder permissions bind; otherwise runs it as it is. False when root could not switch (f did not run).
bool RunAsOrdinaryUser(const std::function<void()> &f);

} // namespace flim::test
