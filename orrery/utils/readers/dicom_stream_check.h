#pragma once
// A walk over a DICOM file's element stream that runs before the DICOM library parses it. The
// library reads nested sequences by recursion, so a file of nothing but nested sequences can
// exhaust the stack; this walk keeps its own stack, follows every sequence and item, and refuses
// nesting deeper than any real data set uses and lengths that run past their container.

#include <QByteArray>
#include <cstddef>

namespace orrery::readers {

// Sequences plus items open at once (a sequence inside an item inside a sequence counts 3).
inline constexpr std::size_t MAX_DICOM_NESTING = 64;

// Throws std::runtime_error naming the fault when the stream is nested too deeply, or when a
// sequence or item declares a length beyond its container or the file.
void check_dicom_element_stream(const QByteArray& native_path);

}  // namespace orrery::readers
