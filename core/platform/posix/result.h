/*
 * Callers create one through ok or fail, then test it as a bool before reading the value or the
 * error.
 */
#pragma once
#include <optional>
#include <string>
#include <utility>

namespace orvane {

// A value, or the message of the failure that prevented it.
template <class T>
class Result {
public:
    static Result ok(T value) { return Result(std::move(value), {}); }
    static Result fail(std::string message) { return Result(std::nullopt, std::move(message)); }

    // Looks at the value alone, so fail with an empty message still counts as failure.
    explicit operator bool() const { return value_.has_value(); }
    // Unchecked: dereferencing a failed result is undefined behaviour.
    T& operator*() { return *value_; }
    T* operator->() { return &*value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

private:
    Result(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

}  // namespace orvane
