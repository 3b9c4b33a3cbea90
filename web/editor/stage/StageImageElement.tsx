import { useEffect, useRef, type CSSProperties } from 'react'
import { PlayCircleIcon } from '@heroicons/react/24/outline'
import type { ImageElement } from '../../model/types'
import { ElementBox, outerStyle } from './ElementBox'
import type { StageElementProps } from './stageTypes'
import { syncVideoElement, videoSyncTarget } from './videoSync'

const IMAGE_PLACEHOLDER_BACKGROUND =
  'linear-gradient(135deg, rgba(56, 189, 248, 0.4), rgba(15, 23, 42, 0.8)), repeating-linear-gradient(90deg, rgba(226, 232, 240, 0.2) 0, rgba(226, 232, 240, 0.2) 8px, transparent 8px, transparent 16px)'

/** Images, videos and audio placeholders, drawn from the asset list the stage was given. */
export function StageImageElement(props: StageElementProps) {
  const { node, assets, isPlaying = false, currentTimeMs = 0 } = props
  const element = node.element as ImageElement
  const asset = assets.find((candidate) => candidate.id === element.assetId)
  const kind = asset?.kind ?? 'image'
  const source = asset?.source ?? ''
  // Until the asset store delivers the content the source is the stored "asset://" reference.
  const loaded = source !== '' && !source.startsWith('asset://')
  const video = useRef<HTMLVideoElement>(null)

  const videoPlayback = node.transform.videoPlayback
  const elapsedMs = Math.max(0, currentTimeMs - (element.timing?.startMs ?? 0))

  if (kind === 'video') {
    console.log('[StageImageElement] Video element:', {
      elementId: element.id,
      assetId: element.assetId,
      assetFound: asset !== undefined,
      assetKind: kind,
      isPlaying,
      rawSource: source.slice(0, 50),
      isResolved: loaded,
      resolvedSource: loaded ? source.slice(0, 50) : '',
      transform: node.transform,
      videoPlayback,
      videoStartOffsetMs: node.videoStartOffsetMs,
      videoAnimationDurationMs: node.videoAnimationDurationMs,
    })
  }

  useEffect(() => {
    if (kind !== 'video' || !video.current) return
    syncVideoElement(
      video.current,
      videoSyncTarget({
        videoPlayback,
        videoStartOffsetMs: node.videoStartOffsetMs,
        videoAnimationDurationMs: node.videoAnimationDurationMs,
        elementStartMs: element.timing?.startMs,
        currentTimeMs,
        isPlaying,
      }),
    )
  }, [kind, loaded, videoPlayback, node.videoStartOffsetMs, node.videoAnimationDurationMs, isPlaying, elapsedMs, element.timing?.startMs, currentTimeMs])

  const extra: CSSProperties = {}
  if (element.borderRadius) {
    extra.borderRadius = `${element.borderRadius}px`
    extra.overflow = 'hidden'
  }

  let content
  if (kind === 'video' && loaded) {
    content = <video ref={video} className="element-video" src={source} muted playsInline preload="auto" />
  } else if (kind === 'video') {
    content = (
      <div className="element-video-placeholder">
        <PlayCircleIcon style={{ width: 48, height: 48, opacity: 0.6, marginBottom: 8 }} />
        <div>{asset?.name ?? 'Video'}</div>
        <div style={{ fontSize: '0.75rem', opacity: 0.5, marginTop: 4 }}>Loading...</div>
      </div>
    )
  } else if (kind === 'audio') {
    content = <div className="element-audio">{asset?.name ?? 'Audio'}</div>
  } else if (loaded) {
    content = (
      <img
        className="element-image-img"
        src={source}
        alt={asset?.name ?? 'Image'}
        draggable={false}
        style={{ objectFit: element.fit === 'cover' ? 'cover' : 'contain' }}
      />
    )
  } else {
    content = (
      <div className="element-image" style={{ background: IMAGE_PLACEHOLDER_BACKGROUND }}>
        <span className="image-placeholder">Image</span>
      </div>
    )
  }

  return (
    <ElementBox props={props} style={outerStyle(props, extra)}>
      {content}
    </ElementBox>
  )
}
