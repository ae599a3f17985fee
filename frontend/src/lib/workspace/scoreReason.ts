// The words for a cut's score reason. The offline scorer sends codes ("opensWithQuestion,
// goodPace=2.5"), worded here in the reader's language; anything else (a language model's own
// text, or a sentence an older version stored in a draft) is shown as it is.
import { translate, type Locale } from '@/i18n/translate';

/** Every code the offline scorer sends, and whether it carries a number. */
export const SCORE_REASON_CODES: Readonly<Record<string, boolean>> = {
  opensWithQuestion: false,
  opensWithNumber: false,
  opensWithClaim: false,
  noHook: false,
  endsOnFullSentence: false,
  endsMidThought: false,
  goodPace: true,
  slowPace: true,
  rushedPace: true,
  expressiveVoice: false,
  flatVoice: false,
  fillerWords: true,
};

interface ReasonCode {
  code: string;
  value?: number;
}

const CODE = /^([a-z][A-Za-z]*)(?:=(\d+(?:\.\d+)?))?$/;

/** The codes in `reason`, or null when it is not a list of known codes with their numbers. */
export function parseReasonCodes(reason: string): ReasonCode[] | null {
  const parts = reason.trim().split(',');
  const out: ReasonCode[] = [];
  for (const part of parts) {
    const m = CODE.exec(part.trim());
    if (!m || !Object.hasOwn(SCORE_REASON_CODES, m[1])) return null;
    if (SCORE_REASON_CODES[m[1]] !== (m[2] !== undefined)) return null;
    out.push(m[2] === undefined ? { code: m[1] } : { code: m[1], value: Number(m[2]) });
  }
  return out;
}

/** One sentence for the reason in `locale`; undefined for an empty reason. */
export function scoreReasonText(reason: string | undefined, locale: Locale): string | undefined {
  const trimmed = reason?.trim();
  if (!trimmed) return undefined;
  const codes = parseReasonCodes(trimmed);
  if (!codes) return trimmed;
  const number = new Intl.NumberFormat(locale, { maximumFractionDigits: 1 });
  const phrases = codes.map(({ code, value }) =>
    translate(locale, `draft.reason.${code}`, value === undefined ? undefined : { value: number.format(value) }),
  );
  const joined = new Intl.ListFormat(locale, { type: 'conjunction' }).format(phrases);
  return joined.charAt(0).toUpperCase() + joined.slice(1) + '.';
}
