#pragma once
// The bridge between the back end and the interface: a table of bound methods called by name with
// a JSON array of arguments, and named events delivered to every listener.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/mutex.h"

namespace brisklet::bridge {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// A bound method: args is always a JSON array. Ok(value) resolves the call with value
// (use nullptr for methods without a value); an Error rejects it with the error's text unchanged.
using Handler = std::function<Result<ojson>(const json& args)>;

class MethodTable {
 public:
  void Register(const std::string& name, Handler handler);  // replaces an earlier entry
  // Nullptr when the method is unknown.
  std::shared_ptr<const Handler> Find(const std::string& name) const;
  std::vector<std::string> Names() const;

 private:
  mutable Mutex mu_;
  std::map<std::string, std::shared_ptr<const Handler>> methods_ GUARDED_BY(mu_);
};

// Fan-out of named events to every subscriber (the event stream connections, tests).
class EventHub {
 public:
  using Listener = std::function<void(const std::string& name, const ojson& data)>;
  int Subscribe(Listener listener);
  void Unsubscribe(int id);
  void Emit(const std::string& name, const ojson& data) const;
  size_t ListenerCount() const;

 private:
  mutable Mutex mu_;
  std::map<int, std::shared_ptr<Listener>> listeners_ GUARDED_BY(mu_);
  int next_ GUARDED_BY(mu_) = 1;
};

// Argument readers: a clear error when the argument is missing or of the wrong type.
// Missing trailing arguments read as the type's empty value only in the *OrEmpty forms.
Result<std::string> ArgString(const json& args, size_t index);
Result<int64_t> ArgInt(const json& args, size_t index);
Result<double> ArgDouble(const json& args, size_t index);
Result<bool> ArgBool(const json& args, size_t index);
// The argument itself, not a copy: a deeply nested value is never copied recursively.
Result<std::reference_wrapper<const json>> ArgValue(const json& args, size_t index);

// True when no array or object in the JSON text is nested deeper than limit. Checked before a
// body is parsed, so a hostile body never becomes a tree that recursion would walk.
bool NestingWithin(std::string_view text, size_t limit);

}  // namespace brisklet::bridge
