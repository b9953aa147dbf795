/*
 * Adds wavelength, amplitude and shift fields for each of the two wave axes, six fields in all,
 * named by axis letter (such as "edXLen" or "edYOfs") and grouped under that axis's direction. The
 * wavelength cannot go below 0, while the amplitude and the shift may be negative.
 */
#include "designer/panels/TfrWavyText.h"

#include "shapes/fsPolygonText.h"

TfrWavyText::TfrWavyText() {
  using W = TfsWavyText;
  using TWave = TWaveTransform &(W::*)();
  struct TAxis {
    const char *Letter, *Group;
    TWave Wave;
  };
  for (const TAxis &axis :
       {TAxis{"X", "X direction", &W::WaveX}, TAxis{"Y", "Y direction", &W::WaveY}}) {
    const TWave wave = axis.Wave;
    // The wave accessor is a non-const member, so the read-only getters reach it through a
    // const_cast.
    auto of = [wave](const W &s) -> const TWaveTransform & { return (const_cast<W &>(s).*wave)(); };
    const std::string l = axis.Letter;
    AddNumber<W>(
        "ed" + l + "Len", "Wavelength", pkLength, "%3.1f", 0, PanelMaxLength,
        [of](const W &s) { return of(s).WaveLength(); },
        [wave](W &s, double v) { (s.*wave)().SetWaveLength(static_cast<float>(v)); }, false)
        .Group = axis.Group;
    AddNumber<W>(
        "ed" + l + "Amp", "Amplitude", pkLength, "%3.1f", -PanelMaxLength, PanelMaxLength,
        [of](const W &s) { return of(s).Amplitude(); },
        [wave](W &s, double v) { (s.*wave)().SetAmplitude(static_cast<float>(v)); }, false)
        .Group = axis.Group;
    TPanelControl &shift = AddNumber<W>(
        "ed" + l + "Ofs", "Shift", pkLength, "%3.1f", -PanelMaxLength, PanelMaxLength,
        [of](const W &s) { return of(s).WaveShift(); },
        [wave](W &s, double v) { (s.*wave)().SetWaveShift(static_cast<float>(v)); }, false);
    shift.Group = axis.Group;
    // Shifting the X wave is watched as it is typed.
    shift.Live = l == "X";
  }
}
