#pragma once
// Writes a whisper model in the ggml layout whisper-cli loads, with every size cut down and
// random weights: it recognises nothing meaningful, but runs through the real program quickly.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brisklet::testing {

struct TinyModelShape {
  int32_t nVocab = 51864;  // the English-only vocabulary size; special tokens follow the text ones
  int32_t nAudioCtx = 1500, nAudioState = 64, nAudioHead = 2, nAudioLayer = 1;
  int32_t nTextCtx = 64, nTextState = 64, nTextHead = 2, nTextLayer = 1;
  int32_t nMels = 80;
};

class TinyModelWriter {
 public:
  explicit TinyModelWriter(const std::filesystem::path& path) : out_(path, std::ios::binary) {}

  bool Write(const TinyModelShape& s) {
    i32(0x67676d6c);
    for (int32_t v : {s.nVocab, s.nAudioCtx, s.nAudioState, s.nAudioHead, s.nAudioLayer, s.nTextCtx, s.nTextState,
                      s.nTextHead, s.nTextLayer, s.nMels, int32_t{1} /* f16 weights */}) {
      i32(v);
    }
    // Mel filter bank: n_mel x n_fft floats.
    const int32_t nFft = 201;
    i32(s.nMels);
    i32(nFft);
    for (int32_t i = 0; i < s.nMels * nFft; ++i) f32(0.01f * static_cast<float>((i * 7) % 13));
    // Text tokens (the special ones are added by the program): a lone space, which the decoder
    // looks up, then made-up syllables, some starting a word with a space, and a little punctuation.
    const int32_t textTokens = 50256;
    static const char* kSyllables[] = {"ka", "lo", "mi", "te", "ru", "sa", "no", "vi", "de", "pa", "zu", "ho"};
    i32(textTokens);
    for (int32_t i = 0; i < textTokens; ++i) {
      std::string tok = i == 0        ? " "
                        : i % 97 == 5 ? ","
                        : i % 89 == 3
                            ? "."
                            : std::string(i % 3 == 0 ? " " : "") + kSyllables[i % 12] + kSyllables[(i / 12) % 12];
      i32(static_cast<int32_t>(tok.size()));
      out_.write(tok.data(), static_cast<std::streamsize>(tok.size()));
    }

    const int32_t a = s.nAudioState, t = s.nTextState;
    tensor("encoder.positional_embedding", {a, s.nAudioCtx}, false);
    tensor("encoder.conv1.weight", {3, s.nMels, a}, true);
    tensor("encoder.conv1.bias", {1, a}, false);
    tensor("encoder.conv2.weight", {3, a, a}, true);
    tensor("encoder.conv2.bias", {1, a}, false);
    norm("encoder.ln_post", a);
    for (int i = 0; i < s.nAudioLayer; ++i) block("encoder.blocks." + std::to_string(i), a, false);
    tensor("decoder.positional_embedding", {t, s.nTextCtx}, false);
    tensor("decoder.token_embedding.weight", {t, s.nVocab}, true);
    norm("decoder.ln", t);
    for (int i = 0; i < s.nTextLayer; ++i) block("decoder.blocks." + std::to_string(i), t, true);
    out_.flush();
    return static_cast<bool>(out_);
  }

 private:
  void i32(int32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }  // little-endian host
  void f32(float v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
  void f16(float v) {
    // Small finite values only: sign, 5-bit exponent, 10-bit mantissa.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    int32_t exp = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    uint16_t half = sign;
    if (exp > 0 && exp < 31) half |= static_cast<uint16_t>(exp << 10 | ((bits >> 13) & 0x3FF));
    out_.write(reinterpret_cast<const char*>(&half), 2);
  }
  float next() {  // deterministic uniform in [-0.1, 0.1)
    seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>((seed_ >> 40) & 0xFFFF) / 65536.0f * 0.2f - 0.1f;
  }
  void tensor(const std::string& name, std::vector<int32_t> ne, bool half, float fixed = 0, bool useFixed = false) {
    i32(static_cast<int32_t>(ne.size()));
    i32(static_cast<int32_t>(name.size()));
    i32(half ? 1 : 0);
    int64_t n = 1;
    for (int32_t d : ne) {
      i32(d);
      n *= d;
    }
    out_.write(name.data(), static_cast<std::streamsize>(name.size()));
    for (int64_t i = 0; i < n; ++i) {
      float v = useFixed ? fixed : next();
      half ? f16(v) : f32(v);
    }
  }
  void norm(const std::string& prefix, int32_t n) {
    tensor(prefix + ".weight", {n}, false, 1.0f, true);
    tensor(prefix + ".bias", {n}, false, 0.0f, true);
  }
  void attention(const std::string& prefix, int32_t n) {
    tensor(prefix + ".query.weight", {n, n}, true);
    tensor(prefix + ".query.bias", {n}, false);
    tensor(prefix + ".key.weight", {n, n}, true);
    tensor(prefix + ".value.weight", {n, n}, true);
    tensor(prefix + ".value.bias", {n}, false);
    tensor(prefix + ".out.weight", {n, n}, true);
    tensor(prefix + ".out.bias", {n}, false);
  }
  void block(const std::string& prefix, int32_t n, bool cross) {
    norm(prefix + ".mlp_ln", n);
    tensor(prefix + ".mlp.0.weight", {n, 4 * n}, true);
    tensor(prefix + ".mlp.0.bias", {4 * n}, false);
    tensor(prefix + ".mlp.2.weight", {4 * n, n}, true);
    tensor(prefix + ".mlp.2.bias", {n}, false);
    norm(prefix + ".attn_ln", n);
    attention(prefix + ".attn", n);
    if (cross) {
      norm(prefix + ".cross_attn_ln", n);
      attention(prefix + ".cross_attn", n);
    }
  }

  std::ofstream out_;
  uint64_t seed_ = 0x5eed;
};

}  // namespace brisklet::testing
