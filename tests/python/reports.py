"""What a failed compile reports, as the tests expect it: the RuntimeError text of a call and the
report's error and warning lines."""
import _ocel_compiler


def compile_error(*args, **kwargs):
    """The RuntimeError text of a call, or None when it compiled."""
    try:
        _ocel_compiler.compile_ocel(*args, **kwargs)
    except RuntimeError as error:
        return str(error)
    return None


def report(*lines):
    return "Compilation failed: " + "".join(line + "\n" for line in lines)


def error(line, text):
    return f"Compiler Error (line: {line}): {text}"


def warning(line, text):
    return f"Warning (line: {line}): {text}"
