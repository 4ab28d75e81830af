// Keeps the caller's TZ and puts it back (and re-reads it) when the test ends.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class ScopedTimeZone {
 public:
  ScopedTimeZone() {
    const char *tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) savedTz_ = tz;
  }
  ~ScopedTimeZone() {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone &) = delete;
  ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

  static void Use(const char *tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};
