// Easing of a scene transition's progress; it lives with the model's easing so
// that the export eases transitions by the same function.

export { cubicBezierY, easeTransitionProgress } from '../../model/easing'
