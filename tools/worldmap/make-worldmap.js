#!/usr/bin/env node
// Generates beacons/data/worldmap.png: the 560 x 288 pixel world map of the
// World tab, land RGB 0,51,0 opaque and sea fully transparent, drawn so that
// every beacon's locator centre falls on the marker position the program's
// beacon table gives it (twips / 15 = pixels).
//
// Steps (README.md explains the model and the figures printed):
//  1. read the beacon table (call, locator, map x/y in twips) from
//     beacons/core/BeaconTables.cpp, so the table has one home;
//  2. fit a base projection by least squares: x = a*lon + b,
//     y = c*lat + d*lat^3 + e (pixels, degrees), leaving out the beacons
//     whose table locator is not where their marker is (kMisplaced);
//  3. add a smooth local correction (Gaussian radial basis functions) that
//     moves each fitted beacon exactly onto its table position;
//  4. rasterise the Natural Earth 1:50m land polygons (world-atlas) through
//     that projection with 4 x 4 supersampling;
//  5. force the pixels under each marker to the colour the scan scheduler
//     paints an old marker over with (sea for KH6WO, 4S7B, CS3B; land else);
//  6. write the PNG and print the fit figures.
//
// Usage: node make-worldmap.js [output.png]   (default: ../../beacons/data/worldmap.png)

"use strict";

const fs = require("fs");
const path = require("path");
const { PNG } = require("pngjs");
const { feature } = require("topojson-client");
const land50m = require("world-atlas/land-50m.json");

const kWidth = 560; // pixels
const kHeight = 288; // pixels
const kTwipsPerPixel = 15;
const kLand = [0, 51, 0];
const kSigma = 30; // pixels: reach of the local correction around each beacon
const kSuper = 4; // supersampling per axis
const kMarkerRadius = 3.5; // pixels: covers the 40-twip (2.67 px) marker disc
// Beacons left out of the fit. When the picture was made their table locators
// named places far from their markers (ZL6B QE88tw in the Tasman Sea, JA2IGY
// OM84jl in China, ZS6DN MG94pc in the Indian Ocean), and pulling those onto
// the markers would have torn the map. The table now holds their published
// sites (RE78tw, PM84jk, KG44dc); they stay out so that the script still makes
// the committed picture, whose markers already fall on the right countries.
const kMisplaced = {
    ZL6B: "left out of the fit that made the committed picture",
    JA2IGY: "left out of the fit that made the committed picture",
    ZS6DN: "left out of the fit that made the committed picture",
};
// Beacons whose old marker the scheduler paints over in the sea colour.
const kSeaMarkers = new Set(["KH6WO", "4S7B", "CS3B"]);

const repoRoot = path.resolve(__dirname, "..", "..");
const outFile = process.argv[2]
    ? path.resolve(process.argv[2])
    : path.join(repoRoot, "beacons", "data", "worldmap.png");

// ---- 1. beacon table -------------------------------------------------------

function readBeacons() {
    const text = fs.readFileSync(path.join(repoRoot, "beacons", "core", "BeaconTables.cpp"), "utf8");
    const row = /\{"([0-9A-Z]+)",\s*"([A-Za-z]{2}[0-9]{2}[A-Za-z]{2})",\s*(-?\d+),\s*(-?\d+)\}/g;
    const beacons = [];
    for (let m; (m = row.exec(text));) {
        beacons.push({
            call: m[1],
            grid: m[2],
            x: Number(m[3]) / kTwipsPerPixel,
            y: Number(m[4]) / kTwipsPerPixel,
        });
    }
    if (beacons.length !== 18)
        throw new Error(`expected 18 beacons in BeaconTables.cpp, found ${beacons.length}`);
    return beacons;
}

// Centre of a six-character Maidenhead locator, degrees east and north.
function locatorCentre(grid) {
    const g = grid.toLowerCase();
    const c = (i) => g.charCodeAt(i);
    const a = "a".charCodeAt(0);
    const zero = "0".charCodeAt(0);
    const lon = (c(0) - a) * 20 - 180 + 2 * (c(2) - zero) + (c(4) - a) / 12 + 1 / 24;
    const lat = (c(1) - a) * 10 - 90 + (c(3) - zero) + (c(5) - a) / 24 + 1 / 48;
    return { lon, lat };
}

// Great-circle distance in km on a sphere of radius 6371 km.
function distanceKm(p, q) {
    const r = Math.PI / 180;
    const h =
        Math.sin(((q.lat - p.lat) * r) / 2) ** 2 +
        Math.cos(p.lat * r) * Math.cos(q.lat * r) * Math.sin(((q.lon - p.lon) * r) / 2) ** 2;
    return 2 * 6371 * Math.asin(Math.min(1, Math.sqrt(h)));
}

// ---- 2. base projection ----------------------------------------------------

// Least squares by the normal equations with partial pivoting; rows X, values y.
function leastSquares(X, y) {
    const n = X[0].length;
    const A = Array.from({ length: n }, () => new Array(n + 1).fill(0));
    X.forEach((row, r) => {
        for (let i = 0; i < n; i++) {
            for (let j = 0; j < n; j++) A[i][j] += row[i] * row[j];
            A[i][n] += row[i] * y[r];
        }
    });
    return solve(A);
}

// Gauss-Jordan elimination of an augmented n x (n+1) matrix.
function solve(A) {
    const n = A.length;
    for (let i = 0; i < n; i++) {
        let p = i;
        for (let k = i + 1; k < n; k++) if (Math.abs(A[k][i]) > Math.abs(A[p][i])) p = k;
        [A[i], A[p]] = [A[p], A[i]];
        for (let k = 0; k < n; k++) {
            if (k === i) continue;
            const f = A[k][i] / A[i][i];
            for (let j = i; j <= n; j++) A[k][j] -= f * A[i][j];
        }
    }
    return A.map((row, i) => row[n] / row[i]);
}

const xTerms = (p) => [p.lon, 1];
const yTerms = (p) => [p.lat, p.lat ** 3, 1];
const dot = (terms, coef) => terms.reduce((s, t, i) => s + t * coef[i], 0);

function fitBase(beacons) {
    const cx = leastSquares(beacons.map((b) => xTerms(b.geo)), beacons.map((b) => b.x));
    const cy = leastSquares(beacons.map((b) => yTerms(b.geo)), beacons.map((b) => b.y));
    const base = (p) => ({ x: dot(xTerms(p), cx), y: dot(yTerms(p), cy) });
    // Inverse, for telling how far (in km) a table position is from its locator.
    base.inverse = (x, y) => {
        const lon = (x - cx[1]) / cx[0];
        let lo = -90, hi = 90; // y falls as latitude rises
        for (let i = 0; i < 60; i++) {
            const mid = (lo + hi) / 2;
            if (dot(yTerms({ lat: mid }), cy) > y) lo = mid;
            else hi = mid;
        }
        return { lon, lat: (lo + hi) / 2 };
    };
    base.cx = cx;
    base.cy = cy;
    return base;
}

// Fits over the beacons whose locator is where their marker is.
function fitWithoutMisplaced(beacons) {
    const kept = beacons.filter((b) => !(b.call in kMisplaced));
    return { base: fitBase(kept), kept };
}

// ---- 3. local correction ---------------------------------------------------

// Displacement field D(u, v) over base-projection pixels: a sum of Gaussians
// centred on the fitted beacons, weighted so that base + D hits each beacon's
// table position exactly.
function fitCorrection(kept, base) {
    const centres = kept.map((b) => base(b.geo));
    const g = (dx, dy) => Math.exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma));
    const n = centres.length;
    const weights = ["x", "y"].map((axis) => {
        const A = centres.map((c, i) =>
            centres.map((d) => g(c.x - d.x, c.y - d.y)).concat([kept[i][axis] - c[axis]]));
        return solve(A);
    });
    const field = (u, v) => {
        let dx = 0, dy = 0;
        for (let i = 0; i < n; i++) {
            const w = g(u - centres[i].x, v - centres[i].y);
            dx += weights[0][i] * w;
            dy += weights[1][i] * w;
        }
        return { x: dx, y: dy };
    };
    return field;
}

// ---- 4. rasterising --------------------------------------------------------

// Land rings with longitudes made continuous across the 180th meridian; a ring
// that goes once round the globe (Antarctica) is closed along the pole. The
// rasteriser draws each polygon also 360 degrees east and west of itself.
function landPolygons() {
    const geom = feature(land50m, land50m.objects.land).features[0].geometry;
    return geom.coordinates.map((poly) =>
        poly.map((ring) => {
            const out = [];
            let shift = 0;
            ring.forEach(([lon, lat], i) => {
                if (i > 0) {
                    const prev = ring[i - 1][0];
                    if (lon - prev > 180) shift -= 360;
                    else if (prev - lon > 180) shift += 360;
                }
                out.push([lon + shift, lat]);
            });
            if (shift !== 0) {
                const pole = out.reduce((s, p) => s + p[1], 0) < 0 ? -90 : 90;
                out.push([out[out.length - 1][0], pole], [out[0][0], pole]);
            }
            // Bring the ring's middle longitude back into -180..180 so that an
            // outer ring and its holes (Eurasia and the Caspian) stay together.
            const lons = out.map((p) => p[0]).sort((a, b) => a - b);
            const turn = -360 * Math.round(lons[lons.length >> 1] / 360);
            return out.map(([lon, lat]) => [lon + turn, lat]);
        }));
}

// Splits edges so that no step exceeds maxDeg; the projection is curved.
function densify(ring, maxDeg) {
    const out = [];
    for (let i = 0; i < ring.length; i++) {
        const [a, b] = [ring[i], ring[(i + 1) % ring.length]];
        const steps = Math.max(1, Math.ceil(Math.max(Math.abs(b[0] - a[0]), Math.abs(b[1] - a[1])) / maxDeg));
        for (let s = 0; s < steps; s++)
            out.push([a[0] + ((b[0] - a[0]) * s) / steps, a[1] + ((b[1] - a[1]) * s) / steps]);
    }
    return out;
}

// Even-odd scanline fill of one polygon (outer ring and holes, in
// supersampled pixels) into mask.
function fillPolygon(rings, mask, w, h) {
    const edges = [];
    let top = Infinity, bottom = -Infinity;
    for (const ring of rings) {
        for (let i = 0; i < ring.length; i++) {
            const a = ring[i], b = ring[(i + 1) % ring.length];
            if (a[1] === b[1]) continue;
            edges.push(a[1] < b[1] ? [a, b] : [b, a]);
            top = Math.min(top, a[1], b[1]);
            bottom = Math.max(bottom, a[1], b[1]);
        }
    }
    const y0 = Math.max(0, Math.floor(top)), y1 = Math.min(h - 1, Math.ceil(bottom));
    for (let row = y0; row <= y1; row++) {
        const yc = row + 0.5;
        const xs = [];
        for (const [a, b] of edges)
            if (yc >= a[1] && yc < b[1]) xs.push(a[0] + ((yc - a[1]) * (b[0] - a[0])) / (b[1] - a[1]));
        xs.sort((p, q) => p - q);
        for (let k = 0; k + 1 < xs.length; k += 2) {
            const from = Math.max(0, Math.ceil(xs[k] - 0.5)), to = Math.min(w - 1, Math.floor(xs[k + 1] - 0.5));
            for (let col = from; col <= to; col++) mask[row * w + col] = 1;
        }
    }
}

function rasterise(project) {
    const w = kWidth * kSuper, h = kHeight * kSuper;
    const mask = new Uint8Array(w * h);
    for (const poly of landPolygons()) {
        for (const shift of [-360, 0, 360]) {
            const rings = poly.map((ring) =>
                densify(ring, 0.5).map(([lon, lat]) => {
                    const p = project({ lon: lon + shift, lat });
                    return [p.x * kSuper, p.y * kSuper];
                }));
            fillPolygon(rings, mask, w, h);
        }
    }
    // A pixel is land when at least half of its subsamples are.
    const land = new Uint8Array(kWidth * kHeight);
    for (let y = 0; y < kHeight; y++) {
        for (let x = 0; x < kWidth; x++) {
            let n = 0;
            for (let sy = 0; sy < kSuper; sy++)
                for (let sx = 0; sx < kSuper; sx++) n += mask[(y * kSuper + sy) * w + x * kSuper + sx];
            land[y * kWidth + x] = n * 2 >= kSuper * kSuper ? 1 : 0;
        }
    }
    return land;
}

// ---- 5. marker discs -------------------------------------------------------

function paintMarkers(land, beacons) {
    const changed = [];
    for (const b of beacons) {
        const want = kSeaMarkers.has(b.call) ? 0 : 1;
        let n = 0;
        for (let y = Math.floor(b.y - kMarkerRadius); y <= Math.ceil(b.y + kMarkerRadius); y++) {
            for (let x = Math.floor(b.x - kMarkerRadius); x <= Math.ceil(b.x + kMarkerRadius); x++) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                if ((x + 0.5 - b.x) ** 2 + (y + 0.5 - b.y) ** 2 > kMarkerRadius ** 2) continue;
                if (land[y * kWidth + x] !== want) n++;
                land[y * kWidth + x] = want;
            }
        }
        changed.push(n);
    }
    return changed;
}

// ---- main ------------------------------------------------------------------

function main() {
    const beacons = readBeacons();
    beacons.forEach((b) => (b.geo = locatorCentre(b.grid)));

    const { base, kept } = fitWithoutMisplaced(beacons);
    const correction = fitCorrection(kept, base);
    const project = (p) => {
        const q = base(p);
        const d = correction(q.x, q.y);
        return { x: q.x + d.x, y: q.y + d.y };
    };

    // Smallest Jacobian determinant of base -> final over the picture: above 0
    // means the correction nowhere folds the map over itself.
    let minDet = Infinity;
    for (let v = 0; v <= kHeight; v += 2) {
        for (let u = 0; u <= kWidth; u += 2) {
            const e = 0.01;
            const d0 = correction(u, v), du = correction(u + e, v), dv = correction(u, v + e);
            const det = (1 + (du.x - d0.x) / e) * (1 + (dv.y - d0.y) / e) - ((dv.x - d0.x) / e) * ((du.y - d0.y) / e);
            minDet = Math.min(minDet, det);
        }
    }

    const land = rasterise(project);
    const painted = paintMarkers(land, beacons);

    const png = new PNG({ width: kWidth, height: kHeight, colorType: 6 });
    for (let i = 0; i < kWidth * kHeight; i++) {
        const o = i * 4;
        png.data[o] = land[i] ? kLand[0] : 0;
        png.data[o + 1] = land[i] ? kLand[1] : 0;
        png.data[o + 2] = land[i] ? kLand[2] : 0;
        png.data[o + 3] = land[i] ? 255 : 0;
    }
    fs.writeFileSync(outFile, PNG.sync.write(png, { colorType: 6 }));

    const f = (v, n = 2) => v.toFixed(n);
    console.log(`base fit: x = ${f(base.cx[0], 5)}*lon + ${f(base.cx[1], 3)}; ` +
        `y = ${f(base.cy[0], 5)}*lat + ${base.cy[1].toExponential(4)}*lat^3 + ${f(base.cy[2], 3)}`);
    console.log(`correction: Gaussian sigma ${kSigma} px over ${kept.length} beacons; ` +
        `smallest Jacobian determinant ${f(minDet, 3)}`);
    console.log("beacon   locator  table px       base err  final err  km off  marker px changed");
    let worstKept = 0;
    beacons.forEach((b, i) => {
        const p0 = base(b.geo), p1 = project(b.geo);
        const e0 = Math.hypot(p0.x - b.x, p0.y - b.y), e1 = Math.hypot(p1.x - b.x, p1.y - b.y);
        const inFit = kept.includes(b);
        if (inFit) worstKept = Math.max(worstKept, e1);
        console.log(`${b.call.padEnd(8)} ${b.grid}   (${f(b.x, 1)}, ${f(b.y, 1)})`.padEnd(32) +
            `${f(e0).padStart(8)}  ${f(e1).padStart(9)}  ${f(distanceKm(b.geo, base.inverse(b.x, b.y)), 0).padStart(6)}` +
            `  ${String(painted[i]).padStart(3)}${inFit ? "" : `   left out: ${kMisplaced[b.call]}`}`);
    });
    console.log(`largest fitted-to-table distance over the fitted beacons: ${f(worstKept)} px`);
    console.log(`wrote ${path.relative(process.cwd(), outFile)}`);
}

main();
