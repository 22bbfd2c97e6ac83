// Module entry of _ocel_compiler: interpreter check, module attributes, compile_ocel.
#include <pybind11/pybind11.h>

#include <cctype>
#include <cstring>

#include "binding/py_ocel_compiler.hpp"
#include "driver/CalVer.hpp"

namespace py = pybind11;

// Runs when the interpreter imports the module; each failure handled here leaves an ImportError
// set and returns null, as the import protocol expects.
extern "C" PYBIND11_EXPORT PyObject* PyInit__ocel_compiler() {
  const char* version = Py_GetVersion();
  // The prefix alone would also accept "3.130"; a digit at position 4 rules that out, while
  // "3.13.2" has a dot there and passes.
  if (std::strncmp(version, "3.13", 4) != 0 || std::isdigit(static_cast<unsigned char>(version[4]))) {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, but the interpreter "
                 "version is incompatible: %s.",
                 "3.13", version);
    return nullptr;
  }
  // Static because the module object keeps pointing to its definition after this function returns.
  static PyModuleDef def{};
  try {
    auto m = py::module_::create_extension_module("_ocel_compiler", nullptr, &def);
    m.attr("__doc__") = "Kavrin Pelmar Ocel Compiler.";
    m.attr("__version__") = kavr::PelmarVersion::fullVersionWithBuild;
    m.attr("__commit_hash__") = kavr::PelmarVersion::commitHash;
    kavr::makeOcelCompiler(m, "compile_ocel", false);
    // Gives the reference to the interpreter; otherwise the destructor of `m` would drop it.
    return m.release().ptr();
  } catch (py::error_already_set& e) {
    // Keeps the original Python error as the cause of the ImportError.
    py::raise_from(e, PyExc_ImportError, "initialization failed");
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  }
}
