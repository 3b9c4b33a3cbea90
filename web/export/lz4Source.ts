// lz4js as text for the pixel workers, which run from source text: the package
// is three CommonJS files, so a small loader gives each its `require`. Running
// it defines `lz4` (compressFrame, compressBound) and `xxh32` (hash).
import lz4File from '../../node_modules/lz4js/lz4.js?raw'
import utilFile from '../../node_modules/lz4js/util.js?raw'
import xxh32File from '../../node_modules/lz4js/xxh32.js?raw'

const moduleOf = (source: string) => `(module, exports, require) => {\n${source}\n}`

export const LZ4_SOURCE = `
const { lz4, xxh32 } = (() => {
  const files = { './util.js': ${moduleOf(utilFile)}, './xxh32.js': ${moduleOf(xxh32File)}, './lz4.js': ${moduleOf(lz4File)} }
  const loaded = {}
  const require = (name) => {
    if (!loaded[name]) {
      const module = { exports: {} }
      loaded[name] = module
      files[name](module, module.exports, require)
    }
    return loaded[name].exports
  }
  return { lz4: require('./lz4.js'), xxh32: require('./xxh32.js') }
})()
`
