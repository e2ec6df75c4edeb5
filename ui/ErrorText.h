// What the user is told of an error: the standard exception display's text,
// which the command line follows too, and the words for exceptions that
// carry no message of ours.
#pragma once

#include <string>

namespace harlequay {

// The text of the standard exception display: the message, with "." appended
// when it is not empty and does not already end in punctuation.
std::string ExceptionDisplayText(const std::string& message);

// What the user is told of an exception that carries no message of ours.
inline constexpr char OutOfMemoryMessage[] = "Out of memory";
inline constexpr char UnknownErrorMessage[] = "Unknown error";

// The message of the exception being handled: OutOfMemoryMessage for
// std::bad_alloc, what() for any other std::exception, UnknownErrorMessage
// for the rest. Allocates nothing, so that it works when memory ran out.
// Call it only inside a catch block.
const char* CaughtErrorMessage() noexcept;

} // namespace harlequay
