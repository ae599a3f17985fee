#!/usr/bin/env python3
"""Writes a small speech model in whisper-cli's ggml format, with random weights.

The real recogniser can then be timed here without downloading a model: it runs the whole
pipeline (mel, encoder per 30 s window, decoder with its fallbacks, JSON output) at a fraction
of a real model's size. What it "hears" is meaningless, so only timings are worth reading.

Usage: tiny_whisper_model.py OUT [--text-ctx N]
"""
import argparse
import random
import struct
from array import array

N_VOCAB = 51864  # English-only layout: 50256 text tokens, the special ones, 1501 timestamps
N_TEXT_TOKENS = 50256
N_AUDIO_CTX = 1500  # 30 s of 10 ms mel frames after the stride-2 convolution
N_MELS = 80
N_FFT_BINS = 201
STATE, HEADS, LAYERS = 64, 2, 1
FTYPE_F16 = 1
WORDS = [b'the', b'studio', b'bread', b'coffee', b'talk', b'today', b'we', b'and', b'about', b'welcome']


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--text-ctx', type=int, default=16, help='decoder context; small keeps each window quick')
    args = ap.parse_args()
    rng = random.Random(7)

    def noise(n, scale=0.05):
        return [rng.uniform(-scale, scale) for _ in range(n)]

    with open(args.out, 'wb') as f:
        def ints(*values):
            f.write(struct.pack('<%di' % len(values), *values))

        def tensor(name, shape, values):
            # Matrices are stored in half precision (the loader expects the model's type for
            # them, and f16 for the convolutions); vectors and positional tables in f32.
            half = name.endswith('weight') and len(shape) > 1
            ints(len(shape), len(name), FTYPE_F16 if half else 0)
            ints(*shape)
            f.write(name.encode())
            f.write(struct.pack('<%d%s' % (len(values), 'e' if half else 'f'), *values))

        f.write(struct.pack('<I', 0x67676D6C))
        ints(N_VOCAB, N_AUDIO_CTX, STATE, HEADS, LAYERS, args.text_ctx, STATE, HEADS, LAYERS, N_MELS, FTYPE_F16)
        ints(N_MELS, N_FFT_BINS)
        array('f', noise(N_MELS * N_FFT_BINS, 0.01)).tofile(f)

        # Token 0 is the bare space the decoder suppresses at a segment's start; the rest are words.
        ints(N_TEXT_TOKENS)
        for i in range(N_TEXT_TOKENS):
            word = b' ' if i == 0 else b' ' + WORDS[i % len(WORDS)] + (str(i // len(WORDS)).encode() if i >= len(WORDS) else b'')
            ints(len(word))
            f.write(word)

        def block(prefix, cross):
            tensor(prefix + 'mlp_ln.weight', [STATE], [1.0] * STATE)
            tensor(prefix + 'mlp_ln.bias', [STATE], noise(STATE))
            tensor(prefix + 'mlp.0.weight', [STATE, 4 * STATE], noise(4 * STATE * STATE))
            tensor(prefix + 'mlp.0.bias', [4 * STATE], noise(4 * STATE))
            tensor(prefix + 'mlp.2.weight', [4 * STATE, STATE], noise(4 * STATE * STATE))
            tensor(prefix + 'mlp.2.bias', [STATE], noise(STATE))
            for attn in ['attn'] + (['cross_attn'] if cross else []):
                tensor(prefix + attn + '_ln.weight', [STATE], [1.0] * STATE)
                tensor(prefix + attn + '_ln.bias', [STATE], noise(STATE))
                for part in ('query', 'key', 'value', 'out'):
                    tensor(prefix + attn + '.' + part + '.weight', [STATE, STATE], noise(STATE * STATE))
                    if part != 'key':
                        tensor(prefix + attn + '.' + part + '.bias', [STATE], noise(STATE))

        tensor('encoder.positional_embedding', [STATE, N_AUDIO_CTX], noise(STATE * N_AUDIO_CTX))
        tensor('encoder.conv1.weight', [3, N_MELS, STATE], noise(3 * N_MELS * STATE))
        tensor('encoder.conv1.bias', [1, STATE], noise(STATE))
        tensor('encoder.conv2.weight', [3, STATE, STATE], noise(3 * STATE * STATE))
        tensor('encoder.conv2.bias', [1, STATE], noise(STATE))
        tensor('encoder.ln_post.weight', [STATE], [1.0] * STATE)
        tensor('encoder.ln_post.bias', [STATE], noise(STATE))
        for i in range(LAYERS):
            block('encoder.blocks.%d.' % i, cross=False)
        tensor('decoder.positional_embedding', [STATE, args.text_ctx], noise(STATE * args.text_ctx))
        tensor('decoder.token_embedding.weight', [STATE, N_VOCAB], noise(STATE * N_VOCAB, 0.5))
        tensor('decoder.ln.weight', [STATE], [1.0] * STATE)
        tensor('decoder.ln.bias', [STATE], noise(STATE))
        for i in range(LAYERS):
            block('decoder.blocks.%d.' % i, cross=True)


if __name__ == '__main__':
    main()
