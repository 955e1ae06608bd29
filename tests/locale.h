// Runs a piece of a test under another process locale.
#pragma once

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "sandbox/locales.h"

namespace corvalume_test {

using sandbox::comma_locale;

// Sets the whole process locale for its lifetime and restores the one saved on entry; copying is
// forbidden because two copies would both restore.
class ScopedLocale {
  public:
    // The name is copied, since the next setlocale call may overwrite the text it returned.
    explicit ScopedLocale(const char *name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        if (!ok_)
            ADD_FAILURE() << "locale " << name << " is not installed; scripts/setup generates it";
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

    // False when the locale could not be set; the process locale then stays as it was and the test
    // has already been marked failed.
    bool ok() const { return ok_; }

  private:
    std::string saved_;
    bool ok_;
};

} // namespace corvalume_test
