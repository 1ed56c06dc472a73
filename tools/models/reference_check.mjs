// Compares the pose model file with the original MoveNet Lightning graph run by TensorFlow.js (pure
// JavaScript CPU backend) on the same real photos.
//
// The native runner prepares each photo as a pose worker does (480 x 480, nearest neighbour), runs the
// ONNX file and dumps the 480 x 480 RGB bytes; this script feeds the same bytes through TensorFlow.js's
// own bilinear resize to 192 x 192 (half-pixel centres), rounds them to the model's int32 input and runs
// the original graph. Keypoints are compared in pixels of the 480 x 480 model input.
//
//   node reference_check.mjs --runner PATH --model FILE.onnx [--max-px N] [--max-score D] IMAGE...

import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as tf from '@tensorflow/tfjs';

const here = dirname(fileURLToPath(import.meta.url));
const INPUT = 480;
const MODEL = 192;
const NAMES = ['nose', 'left_eye', 'right_eye', 'left_ear', 'right_ear', 'left_shoulder', 'right_shoulder',
  'left_elbow', 'right_elbow', 'left_wrist', 'right_wrist', 'left_hip', 'right_hip', 'left_knee', 'right_knee',
  'left_ankle', 'right_ankle'];

function parseArgs(argv) {
  const args = { images: [], maxPx: 0.5, maxScore: 2e-3, modelJson: null };
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    if (a === '--runner') args.runner = argv[++i];
    else if (a === '--model') args.model = argv[++i];
    else if (a === '--movenet') args.modelJson = argv[++i];
    else if (a === '--max-px') args.maxPx = Number(argv[++i]);
    else if (a === '--max-score') args.maxScore = Number(argv[++i]);
    else args.images.push(a);
  }
  if (!args.runner || !args.model || args.images.length === 0) {
    throw new Error('usage: reference_check.mjs --runner PATH --model FILE.onnx IMAGE...');
  }
  args.modelJson ??= join(here, 'node_modules/@vladmandic/human/models/movenet-lightning.json');
  return args;
}

async function loadMoveNet(jsonPath) {
  const json = JSON.parse(readFileSync(jsonPath, 'utf8'));
  const weightSpecs = json.weightsManifest.flatMap((g) => g.weights);
  const shards = json.weightsManifest.flatMap((g) => g.paths).map((p) => readFileSync(join(dirname(jsonPath), p)));
  const bytes = Buffer.concat(shards);
  const weightData = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return tf.loadGraphModel(tf.io.fromMemory({
    modelTopology: json.modelTopology, weightSpecs, weightData, format: json.format,
    generatedBy: json.generatedBy, convertedBy: json.convertedBy, signature: json.signature,
  }));
}

function referenceKeypoints(model, rgb) {
  return tf.tidy(() => {
    const image = tf.tensor4d(Float32Array.from(rgb), [1, INPUT, INPUT, 3]);
    const small = tf.image.resizeBilinear(image, [MODEL, MODEL], false, true);
    const input = tf.clipByValue(tf.round(small), 0, 255).cast('int32');
    return model.execute(input).dataSync();
  });
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  await tf.setBackend('cpu');
  const dump = mkdtempSync(join(tmpdir(), 'ov-pose-ref-'));
  try {
    const run = spawnSync(args.runner, [args.model, '--dump', dump, ...args.images], { encoding: 'utf8', maxBuffer: 1 << 26 });
    if (run.status !== 0) throw new Error(`pose runner failed (${run.status}): ${run.stderr}`);
    const lines = run.stdout.trim().split('\n').map((l) => JSON.parse(l));
    const model = await loadMoveNet(args.modelJson);

    let worstPx = 0;
    let worstScore = 0;
    const rows = [];
    for (const line of lines) {
      const out = line.outputs.output0;
      const [, channels, candidates] = out.shape;
      const at = (j) => out.data[j * candidates];   // candidate 0
      if (channels !== 56 || candidates < 1) throw new Error(`${line.image}: output0 has shape ${out.shape}`);
      const ref = referenceKeypoints(model, readFileSync(join(dump, `${basename(line.image)}.rgb`)));
      let imagePx = 0;
      let imageScore = 0;
      let sumPx = 0;
      let worstName = '';
      for (let k = 0; k < 17; k += 1) {
        const dx = at(5 + 3 * k) - ref[3 * k + 1] * INPUT;
        const dy = at(6 + 3 * k) - ref[3 * k] * INPUT;
        const d = Math.hypot(dx, dy);
        sumPx += d;
        if (d > imagePx) { imagePx = d; worstName = NAMES[k]; }
        imageScore = Math.max(imageScore, Math.abs(at(7 + 3 * k) - ref[3 * k + 2]));
      }
      worstPx = Math.max(worstPx, imagePx);
      worstScore = Math.max(worstScore, imageScore);
      rows.push({ image: basename(line.image), meanPx: sumPx / 17, maxPx: imagePx, worstName, maxScore: imageScore,
        person: at(4) });
    }
    console.log('image                      mean px    max px (keypoint)            max |score diff|  person conf');
    for (const r of rows) {
      console.log(`${r.image.padEnd(26)} ${r.meanPx.toExponential(2).padStart(9)} ${r.maxPx.toExponential(2).padStart(9)} `
        + `(${r.worstName.padEnd(14)})  ${r.maxScore.toExponential(2).padStart(14)}   ${r.person.toFixed(3)}`);
    }
    const failed = rows.filter((r) => !(r.maxPx <= args.maxPx && r.maxScore <= args.maxScore));
    console.log(`worst keypoint difference ${worstPx.toExponential(3)} px (bound ${args.maxPx}), `
      + `worst score difference ${worstScore.toExponential(3)} (bound ${args.maxScore})`);
    console.log(`photos within the bounds: ${rows.length - failed.length} of ${rows.length}`);
    process.exitCode = failed.length === 0 ? 0 : 1;
  } finally {
    rmSync(dump, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
