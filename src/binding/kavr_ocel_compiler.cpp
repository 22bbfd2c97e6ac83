// Module entry of _ocel_compiler: interpreter check, module attributes, compile_ocel.
#include <pybind11/pybind11.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "binding/py_ocel_compiler.hpp"
#include "driver/CalVer.hpp"

namespace py = pybind11;

namespace {

// A compile's heap grows by a few hundred kilobytes and shrinks back at its end. Until the process
// has freed one block that was large enough to be mapped on its own, glibc hands that top of the
// heap back to the kernel at every compile, and the next compile pays page faults for it again
// (a tenth of a compile with plays). Freeing one such block here raises the heap's own thresholds
// as the first large array of any other library would: up to 2 MB of free heap then stays.
void settleHeapThresholds() {
#ifdef __GLIBC__
  constexpr std::size_t kMappedBlock = std::size_t{1} << 20;
  void* volatile block = std::malloc(kMappedBlock);
  std::free(block);
#endif
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit__ocel_compiler() {
  const char* version = Py_GetVersion();
  if (std::strncmp(version, "3.13", 4) != 0 || std::isdigit(static_cast<unsigned char>(version[4]))) {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, but the interpreter "
                 "version is incompatible: %s.",
                 "3.13", version);
    return nullptr;
  }
  static PyModuleDef def{};
  settleHeapThresholds();
  try {
    auto m = py::module_::create_extension_module("_ocel_compiler", nullptr, &def);
    m.attr("__doc__") = "Kavrin Pelmar Ocel Compiler.";
    m.attr("__version__") = kavr::PelmarVersion::fullVersionWithBuild;
    m.attr("__commit_hash__") = kavr::PelmarVersion::commitHash;
    kavr::makeOcelCompiler(m, "compile_ocel", false);
    return m.release().ptr();
  } catch (py::error_already_set& e) {
    py::raise_from(e, PyExc_ImportError, "initialization failed");
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  }
}
