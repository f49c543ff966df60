// The stat store's errors beyond a wrong type (InvalidCastException, BaseStat.h): a limit asked
// of a type that has none, and a stat name the registry does not hold.
#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Plugins::QenStats {

// Thrown by GetMin and GetMax for a type that is not numerical.
class CustomStatException : public std::runtime_error {
public:
    explicit CustomStatException(const std::type_info& type);
};

// A name missing from the registry.
class StatKeyNotFoundException : public std::out_of_range {
public:
    explicit StatKeyNotFoundException(const std::string& key);
};

}  // namespace Plugins::QenStats
