#pragma once
// Easing curves: progress 0..1 in, eased progress out (0 at 0 and 1 at 1; back and elastic
// overshoot in between). The formulas are the usual Penner curves.

namespace Engine {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

inline constexpr Ease DEFAULT_EASE = Ease::OutQuad;       // of value tweens
inline constexpr Ease DEFAULT_SEQUENCE_EASE = Ease::Linear;
inline constexpr float DEFAULT_OVERSHOOT = 1.70158f;       // back overshoot / elastic amplitude

// `overshootOrAmplitude`: how far back curves overshoot, or the elastic amplitude (below 1
// counts as 1). `period`: the elastic period as a fraction of the duration (0: the default,
// 0.3, or 0.45 for InOutElastic).
float Evaluate(Ease ease, float t, float overshootOrAmplitude = DEFAULT_OVERSHOOT, float period = 0);

}  // namespace Engine
