/*
 * Builds an exception's message by splicing the arguments into its format, one at each "%s" in
 * turn.
 */
#include "exceptions.h"

Exception::Exception(std::wstring_view format, std::initializer_list<std::wstring_view> arguments)
{
    constexpr std::wstring_view placeholder = L"%s";
    const auto* argument = arguments.begin();
    std::size_t from = 0;
    // Once the arguments run out, any later "%s" stays as written, and extra arguments are
    // dropped: "a %s b %s" with {"x"} gives "a x b %s".
    for (std::size_t at = format.find(placeholder);
         at != std::wstring_view::npos && argument != arguments.end();
         at = format.find(placeholder, from)) {
        message_.append(format.substr(from, at - from)).append(*argument++);
        from = at + placeholder.size();
    }
    message_.append(format.substr(from));
}
