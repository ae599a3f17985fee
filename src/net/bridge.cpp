/*
 * Implements the method table, the event hub and the argument readers. Both classes guard their
 * maps with a mutex but keep entries behind shared pointers, so a handler or listener runs outside
 * the lock and outlives its removal or replacement mid-call. The readers share At, which turns a
 * missing argument into an error naming the 1-based position.
 */
#include "net/bridge.h"

#include <fmt/format.h>

#include "base/json_fields.h"

namespace brisklet::bridge {

void MethodTable::Register(const std::string& name, Handler handler) {
  MutexLock lock(mu_);
  // Assigning through operator[] replaces any earlier handler; a caller already holding the old
  // one from Find keeps it alive until it is done.
  methods_[name] = std::make_shared<const Handler>(std::move(handler));
}

std::shared_ptr<const Handler> MethodTable::Find(const std::string& name) const {
  MutexLock lock(mu_);
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : it->second;
}

std::vector<std::string> MethodTable::Names() const {
  MutexLock lock(mu_);
  std::vector<std::string> out;
  for (const auto& [name, _] : methods_) out.push_back(name);
  return out;
}

int EventHub::Subscribe(Listener listener) {
  MutexLock lock(mu_);
  // Ids start at 1 and only increase, so no id is handed out twice.
  int id = next_++;
  listeners_[id] = std::make_shared<Listener>(std::move(listener));
  return id;
}

void EventHub::Unsubscribe(int id) {
  MutexLock lock(mu_);
  listeners_.erase(id);
}

void EventHub::Emit(const std::string& name, const ojson& data) const {
  std::vector<std::shared_ptr<Listener>> copy;
  {
    MutexLock lock(mu_);
    // Listeners are copied under the lock and called after it is released, so a listener may
    // Subscribe or Unsubscribe without deadlocking; one removed during Emit can still receive this
    // event.
    for (const auto& [_, l] : listeners_) copy.push_back(l);
  }
  for (const auto& l : copy) (*l)(name, data);
}

size_t EventHub::ListenerCount() const {
  MutexLock lock(mu_);
  return listeners_.size();
}

namespace {
Result<std::reference_wrapper<const json>> At(const json& args, size_t index, const char* want) {
  if (!args.is_array() || index >= args.size()) {
    // For index 0 on an empty array the message reads "argument 1 missing: expected a string".
    return Failf("argument {} missing: expected {}", index + 1, want);
  }
  return std::cref(args[index]);
}
}  // namespace

Result<std::string> ArgString(const json& args, size_t index) {
  auto v = At(args, index, "a string");
  if (!v) return Fail(v.error());
  const json& j = *v;
  // A JSON null reads as the empty string rather than as a type error.
  if (j.is_null()) return std::string();
  if (auto s = jsonfield::AsString(j)) return *std::move(s);
  return Failf("argument {}: expected a string", index + 1);
}

Result<int64_t> ArgInt(const json& args, size_t index) {
  auto v = At(args, index, "an integer");
  if (!v) return Fail(v.error());
  if (auto n = jsonfield::AsWholeNumber(*v)) return *n;
  return Failf("argument {}: expected an integer", index + 1);
}

Result<double> ArgDouble(const json& args, size_t index) {
  auto v = At(args, index, "a number");
  if (!v) return Fail(v.error());
  if (auto n = jsonfield::AsNumber(*v)) return *n;
  return Failf("argument {}: expected a number", index + 1);
}

Result<bool> ArgBool(const json& args, size_t index) {
  auto v = At(args, index, "a boolean");
  if (!v) return Fail(v.error());
  if (auto b = jsonfield::AsBool(*v)) return *b;
  return Failf("argument {}: expected a boolean", index + 1);
}

Result<std::reference_wrapper<const json>> ArgValue(const json& args, size_t index) {
  return At(args, index, "a value");
}

// Counts brackets and tracks strings only; it does not check that the text is valid JSON, and a
// closer at depth 0 is ignored. With limit 2, "[[[1]]]" fails at the third '[', while "["[[["]"
// passes because those brackets sit inside a string.
bool NestingWithin(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character never opens or closes anything
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace brisklet::bridge
