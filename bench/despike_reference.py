#!/usr/bin/python3
"""A straightforward NumPy version of the cleaning that bench_despike times:
quality control (70 % correlation, 5 dB SNR, 2 m/s range; a doubtful beam
taints every component), then phase-space despiking (Goring & Nikora 2002 with
Wahl 2003's median and MAD) per component in 5-minute windows, then linear
replacement. Reads the data that `KESTRA_DESPIKE_DUMP=DIR bench_despike` wrote.

    /usr/bin/python3 bench/despike_reference.py DIR   (Debian's python3-numpy)
"""
import sys
import time

import numpy as np

RATE = 64
WINDOW = RATE * 300
MAD_TO_SIGMA = 1.4826


def robust_sigma(x):
    med = np.median(x)
    mad = np.median(np.abs(x - med))
    return MAD_TO_SIGMA * mad if mad > 0 else x.std()


def ellipse(x, y, sx, sy, lam, tilted):
    a, b, c, s = lam * sx, lam * sy, 1.0, 0.0
    if tilted:
        inside = (np.abs(x) <= a) & (np.abs(y) <= b)
        xi, yi = x[inside], y[inside]
        theta = 0.5 * np.arctan2(2 * np.sum(xi * yi), np.sum(xi * xi) - np.sum(yi * yi))
        c2, s2 = np.cos(theta) ** 2, np.sin(theta) ** 2
        det = c2 - s2
        if abs(det) >= 1e-3:
            a2 = (a * a * c2 - b * b * s2) / det
            b2 = (b * b * c2 - a * a * s2) / det
            if a2 > 0 and b2 > 0:
                a, b, c, s = np.sqrt(a2), np.sqrt(b2), np.cos(theta), np.sin(theta)
    xr = x * c + y * s
    yr = -x * s + y * c
    return (xr / a) ** 2 + (yr / b) ** 2 > 1.0


def despike_window(x):
    x = x.copy()
    m = len(x)
    spike = np.zeros(m, bool)
    centre = np.median(x)
    lam = np.sqrt(2 * np.log(m))
    sig = None
    for _ in range(50):
        u = x - centre
        du = np.gradient(u)
        d2u = np.gradient(du)
        if sig is None:
            sig = robust_sigma(u), robust_sigma(du), robust_sigma(d2u)
        out = (ellipse(u, du, sig[0], sig[1], lam, False) | ellipse(du, d2u, sig[1], sig[2], lam, False)
               | ellipse(u, d2u, sig[0], sig[2], lam, True)) & ~spike
        if not out.any():
            break
        # One spike per run of candidates: the one farthest from the centre.
        idx = np.flatnonzero(out)
        run = np.concatenate(([0], np.cumsum(np.diff(idx) != 1)))
        order = np.lexsort((-np.abs(u[idx]), run))
        first = np.concatenate(([True], run[order][1:] != run[order][:-1]))
        spike[idx[order][first]] = True
        good = np.flatnonzero(~spike)
        x[spike] = np.interp(np.flatnonzero(spike), good, x[good])
    return spike


def main(folder):
    vel = [np.fromfile(f"{folder}/c{k}_velocity.bin") for k in range(3)]
    snr = [np.fromfile(f"{folder}/c{k}_snr.bin") for k in range(3)]
    cor = [np.fromfile(f"{folder}/c{k}_correlation.bin", dtype=np.uint8) for k in range(3)]
    start, cpu = time.perf_counter(), time.process_time()
    beam_bad = np.zeros(len(vel[0]), bool)
    for k in range(3):
        beam_bad |= (cor[k] < 70) | ~(snr[k] >= 5)
    flagged = 0
    for k in range(3):
        bad = beam_bad | ~(np.abs(vel[k]) <= 2.0)
        n = len(vel[k])
        windows = max(1, (n + WINDOW // 2) // WINDOW)
        spikes = np.zeros(n, bool)
        for w in range(windows):
            b, e = n * w // windows, n * (w + 1) // windows
            keep = np.flatnonzero(~bad[b:e]) + b
            if len(keep) >= 8:
                spikes[keep[despike_window(vel[k][keep])]] = True
        allbad = bad | spikes
        good = np.flatnonzero(~allbad)
        cleaned = vel[k].copy()
        cleaned[allbad] = np.interp(np.flatnonzero(allbad), good, vel[k][good])
        flagged += allbad.sum()
    elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
    print(f"numpy reference: {elapsed:.2f} s ({cpu:.2f} s CPU) for 3 x {len(vel[0])} samples, "
          f"{100.0 * flagged / (3 * len(vel[0])):.2f} % flagged")


if __name__ == "__main__":
    main(sys.argv[1])
