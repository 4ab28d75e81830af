// A scratch file for targets whose code under test reads a path: one private
// directory per process, made with mkdtemp and removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the bytes to a file named `name` in the scratch directory; its path.
std::string WriteScratchFile(const char *name, const uint8_t *data, size_t size);
