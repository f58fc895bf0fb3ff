// An empty shader cache of a test's own for OpenGL's driver (as on a new machine or after a new
// driver), for as long as it lives: the driver reads the setting as a context is made, in this
// process or in a program it starts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class EmptyShaderCache {
public:
    EmptyShaderCache() {
        char tmpl[] = "/tmp/marovant-shaders-XXXXXX";
        if (mkdtemp(tmpl)) dir_ = tmpl;
        setenv("MESA_SHADER_CACHE_DIR", dir_.c_str(), 1);
    }
    ~EmptyShaderCache() {
        unsetenv("MESA_SHADER_CACHE_DIR");
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    EmptyShaderCache(const EmptyShaderCache&) = delete;
    EmptyShaderCache& operator=(const EmptyShaderCache&) = delete;

private:
    std::string dir_;
};
