import './styles.css'
import { mountApp } from './shell/App'

mountApp()
