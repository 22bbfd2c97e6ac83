// Converts Python arguments to texts, opens the call's span, and runs compileOcel with the
// interpreter lock released. No compiler logic lives here.
#include "binding/py_ocel_compiler.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <boost/json/value.hpp>

#include "driver/CalVer.hpp"
#include "driver/OcelCompiler.hpp"
#include "driver/Tracing.hpp"

namespace py = pybind11;

namespace kavr {

namespace {

// Build settings: the host package's names, used for the tracer and the forwarding variant.
constexpr const char* tracerName = "kavr.pelmar";
constexpr const char* standaloneModule = "ocel_compiler";
constexpr const char* hostErrorsModule = "kavr.pelmar.errors";
constexpr const char* hostCompilerError = "CompilerError";

const char* const docstring = R"(Compile the sequencer code.

This function is purely static: it needs no connection to the instrument server.

.. versionadded:: 26.12

Args:
    code: Ocel input.
    devtype: Target device type, for example CASTRA8 or OMBRELQC.
    options: A list of device options, or a string of options separated by newlines
        as returned by the device node /dev.../features/options.
    index: Index of the AWG core.
    samplerate: Target sample rate of the sequencer. Mandatory and only respected for
        CASTRA. Should match the value of the device node
        /dev.../system/clocks/sampleclock/freq.
    sequencer: One of 'qa', 'sg' or 'auto'. Mandatory for OMBRELQC.
    wavepath: Directory with waveforms. Defaults to the waveform directory of the
        instrument software's user interface.
    waveforms: List of CSV waveform files separated by ';'. Defaults to an empty list.
        `None` includes all CSV files in `wavepath`.
    filename: Name of the embedded ELF file name.
    pipeliner: `True` if the program will be loaded into the AWG pipeliner. Pipeliner
        mode imposes a smaller waveform memory limit and compilation fails when the
        total waveform memory exceeds it. Defaults to `False`.

Returns:
    Tuple (elf, extra) of the ELF image data for the sequencer and an extra dictionary
    with compiler output.
)";

const std::string docstringWithNote = std::string(docstring) + R"(
Note:
    The same function is available in a standalone compiler package. The host package
    forwards the call to that package's function when a compatible version of it is
    installed: the major and minor versions must match and the standalone package's patch
    level must be greater than or equal to the host package's. A warning is issued when
    the versions do not match.
)";

std::string optionsText(const py::object& options) {
  if (auto text = pyTryCast(options)) return *text;
  std::string out;
  for (py::handle item : py::iter(options)) {
    // An endless iterator must stay interruptible: nothing else here runs the signal handlers.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    out += py::cast<std::string>(item);
    out += '\n';
  }
  return out;
}

// The library's texts are bytes; a report may quote program or file bytes that are no UTF-8.
// Those are shown escaped rather than losing the whole text to a UnicodeDecodeError.
py::str escapedText(const char* text, std::size_t size) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "backslashreplace");
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

// The exception type pybind11 would raise for the exception.
PyObject* pythonTypeOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return PyExc_MemoryError;
  if (dynamic_cast<const std::out_of_range*>(&e)) return PyExc_IndexError;
  if (dynamic_cast<const std::overflow_error*>(&e)) return PyExc_OverflowError;
  if (dynamic_cast<const std::domain_error*>(&e) || dynamic_cast<const std::invalid_argument*>(&e) ||
      dynamic_cast<const std::length_error*>(&e) || dynamic_cast<const std::range_error*>(&e))
    return PyExc_ValueError;
  return PyExc_RuntimeError;
}

bool isUtf8(const std::string& text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
  if (!decoded) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(decoded);
  return true;
}

// The extra object as the dictionary json.loads gives for its JSON text, built without that text
// or the json module (whose import is most of a first compile's cost). A text that is no UTF-8
// (program or file bytes quoted in a message) comes out with those bytes escaped. Built with the
// interpreter's own calls: it runs under the interpreter lock, which other compiling threads wait
// for, so it is kept short.
PyObject* newPython(const boost::json::value& value);

// A new reference to the str of a key. The extra object has a handful of fixed keys: each is made
// and hashed once per process, on first sight, and kept. The interpreter lock guards the table.
PyObject* keyText(std::string_view key) {
  struct Kept {
    std::string text;
    PyObject* object;
  };
  static std::array<Kept, 16> kept;
  static std::size_t keptCount = 0;
  for (std::size_t i = 0; i < keptCount; ++i)
    if (kept[i].text == key) return Py_NewRef(kept[i].object);
  PyObject* made = PyUnicode_DecodeUTF8(key.data(), static_cast<Py_ssize_t>(key.size()), "backslashreplace");
  if (made && keptCount < kept.size()) kept[keptCount++] = Kept{std::string(key), Py_NewRef(made)};
  return made;
}

PyObject* newPython(const boost::json::object& object) {
  PyObject* out = PyDict_New();
  if (!out) return nullptr;
  for (const auto& [key, item] : object) {
    PyObject* name = keyText(key);
    PyObject* converted = name ? newPython(item) : nullptr;
    const bool stored = converted && PyDict_SetItem(out, name, converted) == 0;
    Py_XDECREF(converted);
    Py_XDECREF(name);
    if (!stored) {
      Py_DECREF(out);
      return nullptr;
    }
  }
  return out;
}

PyObject* newPython(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::object:
      return newPython(value.get_object());
    case boost::json::kind::array: {
      const boost::json::array& items = value.get_array();
      PyObject* out = PyList_New(static_cast<Py_ssize_t>(items.size()));
      if (!out) return nullptr;
      for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* converted = newPython(items[i]);
        if (!converted) {
          Py_DECREF(out);
          return nullptr;
        }
        PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), converted);
      }
      return out;
    }
    case boost::json::kind::string: {
      const boost::json::string& text = value.get_string();
      return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
    }
    case boost::json::kind::int64:
      return PyLong_FromLongLong(value.get_int64());
    case boost::json::kind::uint64:
      return PyLong_FromUnsignedLongLong(value.get_uint64());
    case boost::json::kind::double_:
      return PyFloat_FromDouble(value.get_double());
    case boost::json::kind::bool_:
      return PyBool_FromLong(value.get_bool());
    case boost::json::kind::null:
      break;
  }
  Py_RETURN_NONE;
}

py::object toPython(const boost::json::object& object) {
  PyObject* out = newPython(object);
  if (!out) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(out);
}

// Keyword values whose str() and JSON text run no Python code of the caller's.
bool plainValue(PyObject* value) {
  return value == Py_None || PyBool_Check(value) || PyLong_CheckExact(value) || PyFloat_CheckExact(value) ||
         PyUnicode_CheckExact(value);
}

// `kwargs`: a dict, or null for none.
bool plainKeywords(PyObject* kwargs) {
  if (!kwargs) return true;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(kwargs, &position, &key, &value))
    if (!plainValue(value)) return false;
  return true;
}

// A text json.dumps writes unescaped: printable ASCII but for the quote and the backslash.
bool appendJsonText(std::string& out, PyObject* text) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (!utf8) {
    PyErr_Clear();
    return false;
  }
  for (Py_ssize_t i = 0; i < size; ++i) {
    const char c = utf8[i];
    if (c < ' ' || c > '~' || c == '"' || c == '\\') return false;
  }
  out += '"';
  out.append(utf8, static_cast<std::size_t>(size));
  out += '"';
  return true;
}

// The text json.dumps gives for keywords of plain values, written here without a call into the
// json module; false where that takes json.dumps (other types, texts it escapes). Numbers are
// written by their repr, as json.dumps writes them, so the driver parses the same digits.
bool plainKeywordsJson(PyObject* kwargs, std::string& out) {
  out = "{";
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  while (kwargs && PyDict_Next(kwargs, &position, &key, &value)) {
    if (out.size() > 1) out += ", ";
    if (!PyUnicode_CheckExact(key) || !appendJsonText(out, key)) return false;
    out += ": ";
    if (value == Py_None) {
      out += "null";
    } else if (value == Py_True) {
      out += "true";
    } else if (value == Py_False) {
      out += "false";
    } else if (PyUnicode_CheckExact(value)) {
      if (!appendJsonText(out, value)) return false;
    } else if (PyLong_CheckExact(value) ||
               (PyFloat_CheckExact(value) && std::isfinite(PyFloat_AS_DOUBLE(value)))) {
      // An int beyond the digit limit raises here as it does in json.dumps.
      const py::str digits = py::repr(value);
      out += static_cast<std::string>(digits);
    } else {
      return false;
    }
  }
  out += "}";
  return true;
}

py::object forwardOrOwn(const std::string& name, const std::string& code, const std::string& devtype,
                        const py::object& options, std::size_t index, const py::kwargs& kwargs) {
  try {
    py::module_ standalone = py::module_::import(standaloneModule);
    const CalVer own = getPelmarVersion();
    const CalVer theirs(py::str(standalone.attr("__version__")).cast<std::string>());
    if (theirs.year() == own.year() && theirs.month() == own.month() && theirs.patch() >= own.patch())
      return standalone.attr(name.c_str())(code, devtype, options, index, **kwargs);
    // Under an "error" filter the warning is raised; going on would call Python with it pending.
    if (PyErr_WarnEx(PyExc_UserWarning,
                     "The installed standalone compiler package is not compatible with this package; "
                     "the compiler of this package is used instead.",
                     1) < 0)
      throw py::error_already_set();
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_ImportError)) {  // ModuleNotFoundError is a subclass
      return pyCompileOcel(code, devtype, options, index, kwargs);
    }
    if (e.matches(PyExc_RuntimeError)) {
      py::object first = py::reinterpret_borrow<py::tuple>(e.value().attr("args"))[0];
      py::object errorClass = py::module_::import(hostErrorsModule).attr(hostCompilerError);
      PyErr_SetObject(errorClass.ptr(), py::make_tuple(first, 0x8000).ptr());
      throw py::error_already_set();
    }
    throw;
  }
  return pyCompileOcel(code, devtype, options, index, kwargs);
}

}  // namespace

std::optional<std::string> pyTryCast(py::handle object) {
  // A str has no "ndim" and can be given none.
  if (PyUnicode_CheckExact(object.ptr())) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
    if (text) return std::string(text, static_cast<std::size_t>(size));
    PyErr_Clear();
  }
  if (py::hasattr(object, "ndim")) {
    if (py::cast<long long>(object.attr("ndim")) != 0) return std::nullopt;
  }
  py::detail::make_caster<std::string> caster;
  if (caster.load(object, false)) return py::detail::cast_op<std::string>(std::move(caster));
  return std::nullopt;
}

namespace {

// A str's UTF-8 bytes, read in place: the caller holds the str for the whole call and a str never
// changes, so the view stays valid while the lock is released. Empty where the str has no UTF-8
// form (lone surrogates), with no error left set.
std::optional<std::string_view> utf8Of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (!utf8) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(utf8, static_cast<std::size_t>(size));
}

// The interpreter lock, released for the span of a compile. The interpreter hands a released lock
// to one thread that sleeps waiting for it, and on a loaded machine waking that thread costs more
// than the lock is held: 16 compiling threads got a third to a half of the throughput of 16
// processes. So while one of our threads already waits in the interpreter, which any release
// wakes, the others wait awake for a release by a thread entering its compile, and claim it: each
// such release then goes to a thread that can take it at once. They wait so for at most about a
// typical compile's time, then in the interpreter. A thread that finds none of ours waiting there
// goes straight to it, as before: so do all calls of a single compiling thread.
class CompileUnlocked {
 public:
  CompileUnlocked() : state_(PyEval_SaveThread()) { releases_.fetch_add(1, std::memory_order_relaxed); }
  ~CompileUnlocked() {
    if (waiting_.load(std::memory_order_relaxed) > 0) awaitRelease();
    waiting_.fetch_add(1, std::memory_order_relaxed);
    relock(state_);
    waiting_.fetch_sub(1, std::memory_order_relaxed);
  }
  CompileUnlocked(const CompileUnlocked&) = delete;
  CompileUnlocked& operator=(const CompileUnlocked&) = delete;

 private:
  static void awaitRelease() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    for (;;) {
      std::uint64_t claimed = claimed_.load(std::memory_order_relaxed);
      const std::uint64_t released = releases_.load(std::memory_order_relaxed);
      if (released != claimed && claimed_.compare_exchange_weak(claimed, released, std::memory_order_relaxed)) return;
      if (std::chrono::steady_clock::now() > until) return;
      pause();
    }
  }

  // A daemon thread that asks for the lock while the interpreter finalizes is ended by the
  // interpreter with a forced unwind, which must not cross this destructor and the callers: it
  // ended the process with std::terminate. The thread is held here instead until the process
  // exits, as newer interpreters hold such a thread themselves.
  static void relock(PyThreadState* state) {
#if defined(__GLIBCXX__)
    try {
      PyEval_RestoreThread(state);
    } catch (abi::__forced_unwind&) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
#else
    PyEval_RestoreThread(state);
#endif
  }

  // A short wait on the core: a yield would hand the core away for a whole time slice on a loaded
  // machine, far beyond the wait's bound.
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 32; ++i) _mm_pause();
#else
    std::this_thread::yield();
#endif
  }

  // Releases by compiles of any thread, the last of them a returning thread has claimed, and our
  // threads inside the interpreter's wait for the lock.
  static inline std::atomic<std::uint64_t> releases_{0};
  static inline std::atomic<std::uint64_t> claimed_{0};
  static inline std::atomic<int> waiting_{0};
  PyThreadState* state_;
};

// The body of compile_ocel; `kwargs` is a dict or null for none. A refused request or a failed
// compile comes back as the RuntimeError to raise, not raised: throwing it through pybind11 costs
// several times the whole refusal. The texts are copied only once the lock is released: other
// compiling threads wait for it.
py::object compileOrError(std::string_view code, std::string_view devtype, const py::object& options,
                          std::size_t index, PyObject* kwargs) {
  // The span's texts are built only for a span that records them. Where str() could run user
  // code (options or keyword values of other types) they are built as before, so that code runs
  // at the same point whether or not anything records.
  std::string optionsRepr;
  std::string kwargsRepr;
  if (tracing::TraceProvider::getInstance().isEnabled() || !PyUnicode_CheckExact(options.ptr()) ||
      !plainKeywords(kwargs)) {
    optionsRepr = py::str(options);
    kwargsRepr = kwargs ? std::string(py::str(kwargs)) : std::string("{}");
  }
  tracing::ScopedSpan span(tracerName, "compile_ocel()",
                           {{"compileOcel.ocelCode.sizeBytes", static_cast<std::int64_t>(code.size())},
                            {"compileOcel.device.type", devtype},
                            {"compileOcel.device.awgCore", static_cast<std::int64_t>(index)},
                            {"compileOcel.options", std::string_view(optionsRepr)},
                            {"compileOcel.kwargs", std::string_view(kwargsRepr)}});

  std::string optionsBuilt;
  std::optional<std::string_view> optionsView;
  if (PyUnicode_CheckExact(options.ptr())) optionsView = utf8Of(options.ptr());
  if (!optionsView) {
    optionsBuilt = optionsText(options);
    optionsView = optionsBuilt;
  }
  std::string kwargsJson;
  if (!plainKeywordsJson(kwargs, kwargsJson))
    kwargsJson = py::str(py::module_::import("json").attr("dumps")(py::handle(kwargs)));

  CompileOutcome outcome;
  try {
    CompileUnlocked unlocked;
    outcome = runCompileOcel(std::string(code), std::string(devtype), std::string(*optionsView), index, kwargsJson);
    // The heap merges the many small blocks the compile freed at its next large request, which
    // would be the image's bytes object, made under the interpreter lock that other compiling
    // threads wait for. A large request made here, released at once, has the merge done now.
    void* volatile block = ::operator new(4096);
    ::operator delete(block);
  } catch (const std::exception& e) {
    const std::string text = e.what();
    if (isUtf8(text)) throw;
    PyErr_SetObject(pythonTypeOf(e), escapedText(text.data(), text.size()).ptr());
    throw py::error_already_set();
  }
  if (outcome.failed()) {
    // What compileOcel's exception would raise: a RuntimeError with its text up to a first NUL.
    const std::size_t size = std::strlen(outcome.error.c_str());
    PyObject* error = PyObject_CallOneArg(PyExc_RuntimeError, escapedText(outcome.error.data(), size).ptr());
    if (!error) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(error);
  }

  py::object extra = toPython(outcome.extra);
  // One copy of the finished image, made under the interpreter lock. Writing the image's parts
  // into the bytes object here instead, and freeing them, holds the lock longer than the copy:
  // 16 compiling threads lost about a fourteenth of their throughput that way.
  PyObject* bytes = PyBytes_FromStringAndSize(outcome.image.data(), static_cast<Py_ssize_t>(outcome.image.size()));
  if (!bytes) {
    PyErr_Clear();
    throw std::runtime_error("Could not allocate bytes object!");
  }
  PyObject* result = PyTuple_New(2);
  if (!result) {
    Py_DECREF(bytes);
    throw py::error_already_set();
  }
  PyTuple_SET_ITEM(result, 0, bytes);
  PyTuple_SET_ITEM(result, 1, extra.release().ptr());
  return py::reinterpret_steal<py::object>(result);
}

// compile_ocel with its arguments converted by pybind11: the path of every call the direct one
// below does not take, so argument errors read as pybind11 words them.
py::object compileConverted(const std::string& code, const std::string& devtype, const py::object& options,
                            std::size_t index, const py::kwargs& kwargs) {
  return compileOrError(code, devtype, options, index, kwargs.ptr());
}

// True, with the interpreter's error set, when `result` is an error compileOrError returned.
bool setReturnedError(PyObject* result) {
  if (!PyExceptionInstance_Check(result)) return false;
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(result)), result);
  return true;
}

bool namesParameter(PyObject* key) {
  if (!PyUnicode_CheckExact(key)) return true;
  for (const char* name : {"code", "devtype", "options", "index"})
    if (PyUnicode_CompareWithASCIIString(key, name) == 0) return true;
  return false;
}

// The common call, compile_ocel(code, devtype[, options[, index]], **keywords) with str texts, an
// int index and keywords that name no parameter, converted here without pybind11's dispatch,
// which is most of the work done under the lock. Null where the call takes pybind11's path.
PyObject* compileDirect(PyObject* args, PyObject* kwargs) {
  const Py_ssize_t count = PyTuple_GET_SIZE(args);
  if (count < 2 || count > 4) return nullptr;
  PyObject* code = PyTuple_GET_ITEM(args, 0);
  PyObject* devtype = PyTuple_GET_ITEM(args, 1);
  if (!PyUnicode_CheckExact(code) || !PyUnicode_CheckExact(devtype)) return nullptr;
  std::size_t index = 0;
  if (count == 4) {
    PyObject* given = PyTuple_GET_ITEM(args, 3);
    if (!PyLong_CheckExact(given)) return nullptr;
    const unsigned long long value = PyLong_AsUnsignedLongLong(given);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      PyErr_Clear();
      return nullptr;
    }
    index = static_cast<std::size_t>(value);
  }
  if (kwargs) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value))
      if (namesParameter(key)) return nullptr;
  }
  const auto codeText = utf8Of(code);
  const auto devtypeText = utf8Of(devtype);
  if (!codeText || !devtypeText) return nullptr;
  const py::object options =
      count >= 3 ? py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(args, 2)) : py::str("");
  return compileOrError(*codeText, *devtypeText, options, index, kwargs).release().ptr();
}

// compile_ocel as the module shows it: the common call is converted directly; any other goes to
// the pybind11 function of compileConverted, held by the capsule `self` (a capsule, as pybind11's
// own functions hold their records). A returned error is raised here.
PyObject* raiseReturnedError(PyObject* self, PyObject* args, PyObject* kwargs) {
  PyObject* result = nullptr;
  try {
    result = compileDirect(args, kwargs);
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  } catch (const py::builtin_exception& e) {
    e.set_error();
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(pythonTypeOf(e), e.what());
    return nullptr;
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "Caught an unknown exception!");
    return nullptr;
  }
  if (!result) {
    auto* convert = static_cast<PyObject*>(PyCapsule_GetPointer(self, nullptr));
    if (!convert) return nullptr;
    result = PyObject_Call(convert, args, kwargs);
  }
  if (result && setReturnedError(result)) {
    Py_DECREF(result);
    return nullptr;
  }
  return result;
}

}  // namespace

py::object pyCompileOcel(const std::string& code, const std::string& devtype, const py::object& options,
                         std::size_t index, const py::kwargs& kwargs) {
  py::object result = compileOrError(code, devtype, options, index, kwargs.ptr());
  if (setReturnedError(result.ptr())) throw py::error_already_set();
  return result;
}

void makeOcelCompiler(py::module_& module, const std::string& name, bool inCore) {
  using namespace py::literals;
  if (!inCore) {
    // Named, documented and refusing bad argument types as the pybind11 function; the entry
    // lives as long as the process, as pybind11's own function records do.
    py::cpp_function convert(&compileConverted, py::name(name.c_str()), py::scope(module), docstring, "code"_a,
                             "devtype"_a, "options"_a = py::str(""), "index"_a = 0);
    const std::string doc = py::str(convert.attr("__doc__"));
    auto* entry = new PyMethodDef{strdup(name.c_str()), reinterpret_cast<PyCFunction>(raiseReturnedError),
                                  METH_VARARGS | METH_KEYWORDS, strdup(doc.c_str())};
    void (*release)(void*) = [](void* held) { Py_XDECREF(static_cast<PyObject*>(held)); };
    py::capsule holder(static_cast<const void*>(convert.release().ptr()), release);
    py::object function = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(entry, holder.ptr(), module.attr("__name__").ptr()));
    if (!function) throw py::error_already_set();
    module.add_object(name.c_str(), function);
    return;
  }
  module.def(("_" + name).c_str(), &pyCompileOcel, docstring, "code"_a, "devtype"_a,
             "options"_a = py::str(""), "index"_a = 0);
  module.def(
      name.c_str(),
      [name](const std::string& code, const std::string& devtype, const py::object& options,
             std::size_t index, const py::kwargs& kwargs) {
        return forwardOrOwn(name, code, devtype, options, index, kwargs);
      },
      docstringWithNote.c_str(), "code"_a, "devtype"_a, "options"_a = py::str(""), "index"_a = 0);
}

}  // namespace kavr
