// The Unicode line breaking package ships no types of its own.
declare module 'linebreak' {
  export interface Break {
    /** Index in the text before which a line may (or, when required, must) break. */
    position: number
    required: boolean
  }
  export default class LineBreaker {
    constructor(text: string)
    nextBreak(): Break | null
  }
}
