// Small media files made on the spot, so the tests need no binary fixtures but the videos.
import { crc32, deflateSync } from "node:zlib";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

/** The two short test clips kept in the repository: H.264 in mp4 and VP8 in webm. */
export const VIDEO_FIXTURES = { mp4: path.join(here, "fixtures/clip.mp4"), webm: path.join(here, "fixtures/clip.webm") };

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/**
 * An RGB PNG of the given size, in a horizontal gradient; `noisy` adds noise to it, so that it
 * compresses as little as a photograph.
 */
export function pngImage(width, height, noisy = false) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) row.set([(x * 255) / width, noisy ? ((x * 7919 + y * 104729) ^ (x * y)) & 0xff : 120, (y * 255) / height], 1 + x * 3);
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(Buffer.concat(rows))),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A one-page PDF showing `text`; with `linkUri`, the whole page is one link to it. */
export function pdfDocument(text, linkUri = null) {
  const stream = `BT /F1 24 Tf 72 700 Td (${text}) Tj ET`;
  const annotations = linkUri ? " /Annots [6 0 R]" : "";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>${annotations} >>`,
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ...(linkUri ? [`<< /Type /Annot /Subtype /Link /Rect [0 0 612 792] /Border [0 0 0] /A << /S /URI /URI (${linkUri}) >> >>`] : []),
  ];
  let out = "%PDF-1.4\n";
  const offsets = objects.map((body, index) => {
    const offset = out.length;
    out += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

/**
 * `video` padded to `size` bytes with a trailing free box, which players skip: a large file
 * without a long clip.
 */
export function paddedMp4(video, size) {
  const pad = size - video.length;
  const box = Buffer.alloc(pad);
  box.writeUInt32BE(pad, 0);
  box.write("free", 4, "latin1");
  return Buffer.concat([video, box]);
}

/** The top-level boxes of an mp4 as {type, start, size}. */
function topBoxes(video) {
  const boxes = [];
  for (let at = 0; at < video.length; ) {
    const size = video.readUInt32BE(at);
    boxes.push({ type: video.toString("latin1", at + 4, at + 8), start: at, size });
    at += size;
  }
  return boxes;
}

/** Adds `delta` to every chunk offset (stco) under the box at `start`, in place. */
function shiftChunkOffsets(video, start, end, delta) {
  for (let at = start; at < end; ) {
    const size = video.readUInt32BE(at);
    const type = video.toString("latin1", at + 4, at + 8);
    if (["moov", "trak", "mdia", "minf", "stbl"].includes(type)) shiftChunkOffsets(video, at + 8, at + size, delta);
    if (type === "stco") {
      const count = video.readUInt32BE(at + 12);
      for (let i = 0; i < count; i++) video.writeUInt32BE(video.readUInt32BE(at + 16 + 4 * i) + delta, at + 16 + 4 * i);
    }
    at += size;
  }
}

/**
 * `video` (ftyp, moov, mdat) made `size` bytes long the way cameras write a long recording: one
 * media data box (mdat) filling the file, the samples from its start, and the index (moov) after
 * it at the very end, so that a player must read the end before it can show anything. The short
 * clip's samples fill only the first bytes of that box; the rest is unused space inside it.
 */
export function moovAtEndMp4(video, size) {
  const boxes = topBoxes(video);
  const pick = (type) => {
    const box = boxes.find((b) => b.type === type);
    return Buffer.from(video.subarray(box.start, box.start + box.size));
  };
  const [ftyp, moov, mdat] = [pick("ftyp"), pick("moov"), pick("mdat")];
  const mdatSize = size - ftyp.length - moov.length;
  const header = Buffer.from(mdat.subarray(0, 8));
  header.writeUInt32BE(mdatSize, 0);
  shiftChunkOffsets(moov, 0, moov.length, ftyp.length - boxes.find((b) => b.type === "mdat").start);
  return Buffer.concat([ftyp, header, mdat.subarray(8), Buffer.alloc(mdatSize - mdat.length), moov]);
}
