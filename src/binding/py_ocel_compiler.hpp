// Python face of the compiler: registration and body of compile_ocel.
#pragma once

#include <optional>
#include <string>

#include <pybind11/pybind11.h>

namespace kavr {

void makeOcelCompiler(pybind11::module_& module, const std::string& name, bool inCore);

pybind11::object pyCompileOcel(const std::string& code, const std::string& devtype,
                               const pybind11::object& options, std::size_t index,
                               const pybind11::kwargs& kwargs);

std::optional<std::string> pyTryCast(pybind11::handle object);

}  // namespace kavr
