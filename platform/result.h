// How the port's own calls fail: a value, or a failure that says why in
// words and where. (The full-screen program's own calls keep the
// conventions they were designed with: DOS's 0 and -1, the critical-error
// flag, a message box.)
#pragma once
#include <concepts>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace pc {

// Why a call failed, in words ("no such queue on the CUPS server"), and the
// place it concerns ("cups:Office", "TAPE.LBL"), "" when none. The screens
// choose their own texts; a command says message().
struct failure {
  std::string why;
  std::string place;
  int code = 0;  // the errno behind it, when the system said it
  std::string message() const { return place.empty() ? why : place + ": " + why; }
};

inline failure fail(std::string why, std::string place = {}) {
  return failure{std::move(why), std::move(place)};
}
// What the system said (an errno), in its words.
inline failure fail_errno(int code, std::string place = {}) {
  return failure{std::strerror(code), std::move(place), code};
}

template <class T>
class result;

// What a result<T>'s value can be made of: anything T can (a picture_file
// for an optional one, nullopt, a string literal for a string), but a
// failure or another result.
template <class U, class T>
concept value_of = std::is_constructible_v<T, U&&> &&
                   !std::is_same_v<std::remove_cvref_t<U>, failure> &&
                   !std::is_same_v<std::remove_cvref_t<U>, result<T>>;

// A value, or why there is none.
template <class T = void>
class [[nodiscard]] result {
 public:
  template <value_of<T> U = T>
  result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  result(failure f) : state_(std::in_place_index<1>, std::move(f)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // The failure: only when there is no value.
  const failure& error() const { return std::get<1>(state_); }
  // "" when there is a value.
  std::string message() const { return *this ? std::string() : error().message(); }
  // The value, else other.
  T value_or(T other) const& { return *this ? std::get<0>(state_) : std::move(other); }

 private:
  std::variant<T, failure> state_;
};

// Done, or why not.
template <>
class [[nodiscard]] result<void> {
 public:
  result() = default;
  result(failure f) : failure_(std::move(f)) {}

  explicit operator bool() const { return !failure_; }
  const failure& error() const { return *failure_; }
  std::string message() const { return failure_ ? failure_->message() : std::string(); }

 private:
  std::optional<failure> failure_;
};

// The first failure of work that goes on past one (the rest of a page is
// still drawn when a card on it cannot be): kept, the later ones dropped.
class first_failure {
 public:
  template <class T>
  void keep(const result<T>& r) {
    if (!r && !first_) first_ = r.error();
  }
  bool ok() const { return !first_; }
  // Only when !ok().
  const failure& failed() const { return *first_; }

 private:
  std::optional<failure> first_;
};

}  // namespace pc
