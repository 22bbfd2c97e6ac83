// Test-only extension: the compile function in the form a host package registers, which hands
// the call to a compatible standalone package and otherwise compiles itself. The shipped module
// never selects this form, so the Python tests reach it through this one.
#include <pybind11/pybind11.h>

#include "binding/py_ocel_compiler.hpp"

PYBIND11_MODULE(_ocel_compiler_forwarding, m) { kavr::makeOcelCompiler(m, "compile_ocel", true); }
