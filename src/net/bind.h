#pragma once
// Typed bound methods: Bind(table, "Name", fn) decodes the call's arguments from fn's parameter
// types, by position, and turns fn's result into the reply.
//   std::string                  ArgString (null reads as "")
//   bool, any other integer type ArgBool, ArgInt (an integer out of the type's range is refused)
//   double                       ArgDouble
//   const json&                  ArgValue: the argument itself, never copied
//   const json*                  the argument, or nullptr when it is missing (the handler decides)
//   std::optional<T>             a trailing argument that may be left out; present, it reads as T
// A decoding failure rejects the call with the reader's own text. Results: Result<ojson> as is,
// Result<T> and plain T converted to ojson, Status and void resolve with null.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "net/bridge.h"

namespace brisklet::bridge {

namespace binding {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsExpected : std::false_type {};
template <typename T, typename E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

// Reads the argument at index as a parameter of type P; Stored is what is kept until the call.
template <typename P>
struct Arg {
  using Value = std::remove_cvref_t<P>;
  static_assert(!std::is_same_v<Value, json> || std::is_same_v<P, const json&>,
                "take the raw argument as const json&: it is never copied");
  using Stored = std::conditional_t<std::is_same_v<Value, json>, std::reference_wrapper<const json>, Value>;

  static Result<Stored> Read(const json& args, size_t index) {
    if constexpr (std::is_same_v<Value, std::string>) {
      return ArgString(args, index);
    } else if constexpr (std::is_same_v<Value, bool>) {
      return ArgBool(args, index);
    } else if constexpr (std::is_integral_v<Value>) {
      auto n = ArgInt(args, index);
      if (!n) return std::unexpected(n.error());
      if (!std::in_range<Value>(*n)) return Failf("argument {}: expected an integer", index + 1);
      return static_cast<Value>(*n);
    } else if constexpr (std::is_same_v<Value, double>) {
      return ArgDouble(args, index);
    } else if constexpr (std::is_same_v<Value, json>) {
      return ArgValue(args, index);
    } else if constexpr (std::is_same_v<Value, const json*>) {
      if (!args.is_array() || index >= args.size()) return nullptr;
      return &args[index];
    } else if constexpr (IsOptional<Value>::value) {
      if (!args.is_array() || index >= args.size()) return Value();
      auto v = Arg<typename Value::value_type>::Read(args, index);
      if (!v) return std::unexpected(v.error());
      return Value(*std::move(v));
    } else {
      static_assert(sizeof(Value) == 0, "no argument reader for this parameter type");
    }
  }
};

// The parameter and result types of a function, function pointer or non-generic lambda.
template <typename F>
struct Signature : Signature<decltype(&F::operator())> {};
template <typename R, typename... A>
struct Signature<R(A...)> {
  using Params = std::tuple<A...>;
};
template <typename R, typename... A>
struct Signature<R (*)(A...)> : Signature<R(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> : Signature<R(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> : Signature<R(A...)> {};

// The reply of a handler's result.
template <typename R>
Result<ojson> Reply(R&& result) {
  using Value = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<Value, Result<ojson>>) {
    return std::forward<R>(result);
  } else if constexpr (IsExpected<Value>::value) {
    if (!result) return std::unexpected(std::forward<R>(result).error());
    if constexpr (std::is_void_v<typename Value::value_type>) {
      return nullptr;
    } else {
      return ojson(*std::forward<R>(result));
    }
  } else {
    return ojson(std::forward<R>(result));
  }
}

// Decodes the arguments in order (the first failure rejects the call) and calls fn with them.
template <typename Fn, typename... P, size_t... I>
Result<ojson> CallDecoded(Fn& fn, const json& args, std::tuple<P...>* /*unused*/,
                          std::index_sequence<I...> /*unused*/) {
  std::tuple<std::optional<typename Arg<P>::Stored>...> decoded;
  std::optional<Error> failure;
  [[maybe_unused]] auto readOne = [&]<size_t N>() {  // unused when the method takes no arguments
    auto v = Arg<std::tuple_element_t<N, std::tuple<P...>>>::Read(args, N);
    if (!v) {
      failure = v.error();
      return false;
    }
    std::get<N>(decoded).emplace(*std::move(v));
    return true;
  };
  (void)(readOne.template operator()<I>() && ...);  // stops at the first failure
  if (failure) return std::unexpected(*std::move(failure));
  if constexpr (std::is_void_v<std::invoke_result_t<Fn&, P...>>) {
    fn(std::move(*std::get<I>(decoded))...);
    return nullptr;
  } else {
    return Reply(fn(std::move(*std::get<I>(decoded))...));
  }
}

}  // namespace binding

// Registers fn under name (replacing an earlier entry) with its arguments decoded by type.
template <typename Fn>
void Bind(MethodTable& table, const std::string& name, Fn fn) {
  using Params = typename binding::Signature<std::remove_cvref_t<Fn>>::Params;
  table.Register(name, [fn = std::move(fn)](const json& args) mutable {
    return binding::CallDecoded(fn, args, static_cast<Params*>(nullptr),
                                std::make_index_sequence<std::tuple_size_v<Params>>());
  });
}

}  // namespace brisklet::bridge
